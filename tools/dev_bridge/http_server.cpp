/*
 * Accepts loopback connections and gives each its own detached thread, which reads a request,
 * calls the shared handler, writes the response and repeats until the connection ends. Bytes read
 * beyond one request stay in that connection's buffer and begin the next. The handler can run on
 * several threads at once, so it must lock whatever state it shares. A socket belongs to its
 * connection thread until the handler returns a Reply without a response; from then on closing it
 * is the handler's task.
 */
#include "dev_bridge/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace colvane::dev {
namespace {

// Tested before each further read, not after it, so a head may pass the limit by up to one chunk:
// 65536 bytes buffered still allow a read of 16384 more.
constexpr std::size_t max_header_bytes = 64 * 1024;
// Inclusive: a declared length of exactly 67108864 is accepted, one more gets a 413 before the
// rest of the body is read.
constexpr std::size_t max_body_bytes = 64 * 1024 * 1024;

// Changes ASCII letters only, whatever the locale.
std::string lower(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return std::string(text);
}

const char* reason_of(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 413: return "Payload Too Large";
        default: return "Internal Server Error";
    }
}

std::string encode(const Response& response, bool keep_alive) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason_of(response.status) + "\r\n";
    out += "Content-Type: " + response.content_type + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    out += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out += response.body;
    return out;
}

// Reads requests from one connection until it closes or a handler takes it over.
void serve_connection(int socket, const Handler& handler) {
    std::string buffer;
    char chunk[16384];
    for (;;) {
        std::size_t header_end;
        // Each pass searches the whole buffer again, so a blank line split across two reads is
        // still found.
        while ((header_end = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (buffer.size() > max_header_bytes) {
                ::close(socket);
                return;
            }
            ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
            if (n <= 0) {
                ::close(socket);
                return;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        Request request;
        // A view into the buffer: everything needed from the head must be copied into the request
        // before the buffer is erased below.
        std::string_view head(buffer.data(), header_end);
        auto line_end = head.find("\r\n");
        std::string_view request_line = head.substr(0, line_end);
        auto sp1 = request_line.find(' ');
        // Taking the first and the last space keeps inner spaces in the target: "GET /a b
        // HTTP/1.1" gives "/a b". With a single space both positions are equal and the line is
        // refused.
        auto sp2 = request_line.rfind(' ');
        if (sp1 == std::string_view::npos || sp2 <= sp1) {
            send_all(socket, encode(Response{400, "text/plain", "bad request line", {}}, false));
            ::close(socket);
            return;
        }
        request.method = std::string(request_line.substr(0, sp1));
        request.target = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
        std::string_view rest = line_end == std::string_view::npos ? std::string_view{} : head.substr(line_end + 2);
        while (!rest.empty()) {
            auto end = rest.find("\r\n");
            std::string_view line = rest.substr(0, end);
            if (auto colon = line.find(':'); colon != std::string_view::npos) {
                // Splitting at the first colon leaves a value such as "localhost:8080" whole. When
                // a name is repeated, the last value wins.
                request.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
            }
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 2);
        }
        std::size_t length = 0;
        if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
            length = std::strtoull(it->second.c_str(), nullptr, 10);
        }
        if (length > max_body_bytes) {
            send_all(socket, encode(Response{413, "text/plain", "body too large", {}}, false));
            ::close(socket);
            return;
        }
        buffer.erase(0, header_end + 4);
        while (buffer.size() < length) {
            ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
            if (n <= 0) {
                ::close(socket);
                return;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        request.body = buffer.substr(0, length);
        // Removes only this body; what follows it is the start of the next request.
        buffer.erase(0, length);

        Reply reply = handler(request, socket);
        if (!reply.response) return;  // the handler keeps the socket
        auto connection = request.headers.find("connection");
        // Without the header the connection stays open, as is the default in HTTP/1.1.
        bool keep_alive = connection == request.headers.end() || lower(connection->second) != "close";
        if (!send_all(socket, encode(*reply.response, keep_alive)) || !keep_alive) {
            ::close(socket);
            return;
        }
    }
}

}  // namespace

bool send_all(int socket, std::string_view data) {
    while (!data.empty()) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into an error return; otherwise SIGPIPE would by default end the process.
        ssize_t n = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

HttpServer::HttpServer(std::uint16_t port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from another machine
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0) {
        throw std::runtime_error(std::string("bind 127.0.0.1: ") + std::strerror(errno));
    }
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    // Read back from the socket because with port 0 the number is known only after the bind.
    port_ = ntohs(address.sin_port);
}

HttpServer::~HttpServer() {
    if (listener_ >= 0) ::close(listener_);
}

void HttpServer::serve(Handler handler) {
    for (;;) {
        int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        // The handler can be captured by reference because this function never returns; the socket
        // is copied because the variable ends with each pass.
        std::thread([socket, &handler] { serve_connection(socket, handler); }).detach();
    }
}

}  // namespace colvane::dev
