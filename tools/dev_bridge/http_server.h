#pragma once
// A small HTTP/1.1 server over POSIX sockets for the dev bridge: loopback only, one thread per
// connection, keep-alive, Content-Length bodies (no chunked requests). Enough for a browser under
// test to load a page and call the bridge; not a general web server.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace colvane::dev {

struct Request {
    std::string method;
    std::string target;                       // path and query as sent
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct Response {
    int status = 200;
    std::string content_type = "text/plain; charset=utf-8";
    std::string body;
    std::map<std::string, std::string> headers;
};

// A handler may take over the connection for a long-lived stream (server-sent events): it returns
// nothing and keeps the socket; the server then stops reading from it.
struct Reply {
    std::optional<Response> response;  // empty: the handler took the socket
};

using Handler = std::function<Reply(const Request&, int socket)>;

class HttpServer {
public:
    // Binds 127.0.0.1 on `port` (0: a free port chosen by the system).
    explicit HttpServer(std::uint16_t port);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t port() const { return port_; }
    // Serves until the process ends.
    [[noreturn]] void serve(Handler handler);

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
};

// Writes all of `data`; false when the peer has gone.
bool send_all(int socket, std::string_view data);

}  // namespace colvane::dev
