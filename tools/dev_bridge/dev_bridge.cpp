// colvane-dev-bridge ROOT [PORT]
//
// Serves the built page (ROOT, normally ui/dist) on 127.0.0.1 and answers the page's calls the
// way the window does, so that the page can be driven in an ordinary browser by end-to-end tests:
//
//   POST /invoke/NAME          the command table and the platform services; the body is the JSON
//                              arguments object, the answer {"ok": VALUE} or {"error": "TEXT"}
//   GET  /events               server-sent events pushed to the page (window drag and drop)
//
// The core commands and the key-value store are the real ones (folders from the XDG variables).
// The file dialog, the shell service, process control and the folder opener are stand-ins that
// tests script and inspect:
//
//   POST /test/dialog          {"open": [ANSWER...], "save": [ANSWER...]}: queue the next answers,
//                              each {"ok": VALUE} or {"error": "TEXT"}; an empty queue is a cancel
//   POST /test/drag-drop       push one drag-and-drop event (the body is its payload)
//   POST /test/open-files      ["PATH"...]: files the program was asked to open (as by a later
//                              start with files); they wait for window.take_opened_files and the
//                              "open-files" event tells the page
//   POST /test/updater         {"check": [ANSWER...], "install": [{"events": [EVENT...], "answer":
//                              ANSWER}...]}: queue the updater's next answers; updater.check answers
//                              the next check (none queued: no update), updater.download_and_install
//                              pushes its events as download events, then answers
//   POST /test/slow-merges     {"pauseMs": N, "stage": "writing"}: from now on every progress
//                              report of a merge job (of that stage; no stage: any) waits N ms
//                              before the job goes on, less once the job is cancelled or the pace
//                              is lifted ({"pauseMs": 0}), so that a test can act while it runs
//   GET  /test/listeners       how many pages listen for pushed events
//   GET  /test/calls           every call received so far, [{"name", "args"}...], in order
//
// The port is chosen by the system unless given; the first line printed is the page's address.
// SIGTERM and SIGINT end the bridge as closing the window ends the application: the open stores
// are saved first (members kept only until a clean exit are left out); SIGKILL is a crash.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dev_bridge/http_server.h"
#include "lib/command_table.h"
#include "lib/folders.h"
#include "lib/merge_jobs.h"
#include "lib/settings_store.h"
#include "shell/bridge.h"
#include "shell/opened_files.h"
#include "shell/store_service.h"
#include "types/json_text.h"

namespace fs = std::filesystem;
using colvane::Json;
using colvane::Result;
using colvane::dev::Reply;
using colvane::dev::Request;
using colvane::dev::Response;

namespace {

struct Stage {
    std::mutex mutex;
    Json calls = Json::array();
    std::deque<Json> open_answers;
    std::deque<Json> save_answers;
    std::deque<Json> check_answers;
    std::deque<Json> install_runs;
    std::vector<int> listeners;  // sockets of the event streams
    std::atomic<int> pause_ms{0};
    std::string paced_stage;  // under the mutex; empty: every stage

    // On a merge job's thread, after each of its reports.
    void pace(const colvane::JobProgress& job) {
        const int pause = pause_ms.load();
        if (pause <= 0) return;
        {
            std::lock_guard lock(mutex);
            if (!paced_stage.empty() && colvane::encode_job_snapshot(job.snapshot())["stage"] != paced_stage) return;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(pause);
        while (!job.cancelled() && pause_ms.load() > 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(pause, 2)));
        }
    }

    void record(std::string name, Json args) {
        std::lock_guard lock(mutex);
        calls.push_back(Json{{"name", std::move(name)}, {"args", std::move(args)}});
    }

    Result<Json> next_answer(std::deque<Json>& queue) {
        std::lock_guard lock(mutex);
        if (queue.empty()) return Json(nullptr);
        Json answer = std::move(queue.front());
        queue.pop_front();
        if (answer.contains("error")) return colvane::fail(answer["error"].get<std::string>());
        return answer.value("ok", Json(nullptr));
    }

    std::size_t broadcast(const Json& event) {
        std::string frame = "data: " + event.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n";
        std::lock_guard lock(mutex);
        std::vector<int> alive;
        for (int socket : listeners) {
            if (colvane::dev::send_all(socket, frame)) alive.push_back(socket);
            else ::close(socket);
        }
        listeners = std::move(alive);
        return listeners.size();
    }
};

Response json_response(const Json& value) {
    return Response{200, "application/json", value.dump(-1, ' ', false, Json::error_handler_t::replace), {}};
}

std::string content_type_of(const fs::path& path) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},   {".json", "application/json"},
        {".svg", "image/svg+xml"},             {".png", "image/png"},
        {".woff2", "font/woff2"},              {".woff", "font/woff"},
        {".ico", "image/x-icon"},
    };
    for (const auto& [ext, type] : types) {
        if (path.extension() == ext) return type;
    }
    return "application/octet-stream";
}

// A file of the built page; nothing outside ROOT is ever served.
Response static_file(const fs::path& root, std::string target) {
    if (auto query = target.find_first_of("?#"); query != std::string::npos) target.resize(query);
    if (target == "/") target = "/index.html";
    if (target.empty() || target[0] != '/' || target.find('\\') != std::string::npos ||
        target.find('\0') != std::string::npos || target.find('%') != std::string::npos) {
        return Response{404, "text/plain", "not found", {}};
    }
    fs::path relative = fs::path(target.substr(1)).lexically_normal();
    for (const auto& part : relative) {
        if (part == "..") return Response{404, "text/plain", "not found", {}};
    }
    std::ifstream in(root / relative, std::ios::binary);
    if (!in || fs::is_directory(root / relative)) return Response{404, "text/plain", "not found", {}};
    std::ostringstream body;
    body << in.rdbuf();
    return Response{200, content_type_of(relative), body.str(), {}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: colvane-dev-bridge ROOT [PORT]\n");
        return 2;
    }
    const fs::path root = argv[1];
    if (!fs::is_regular_file(root / "index.html")) {
        std::fprintf(stderr, "colvane-dev-bridge: %s has no index.html (build the page first)\n", argv[1]);
        return 2;
    }
    static Stage stage;

    // Blocked here, before any thread starts, so that only the waiting thread below receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::thread([stop_signals] {
        int received = 0;
        sigwait(&stop_signals, &received);
        colvane::save_all_open_stores();
        std::_Exit(0);
    }).detach();

    colvane::ShellContext context = colvane::shell_context_from_environment();
    context.open_folder = [](const std::string& folder) -> Result<void> {
        stage.record("open_folder", Json{{"folder", folder}});
        return {};
    };

    // The same services as the window, in the same order; the platform's are stand-ins here.
    static colvane::Bridge bridge(context);
    bridge.register_service({"dialog",
                             {{"open", [](const Json&) { return stage.next_answer(stage.open_answers); }},
                              {"save", [](const Json&) { return stage.next_answer(stage.save_answers); }}}});
    bridge.register_service({"shell",
                             {{"open", [](const Json& args) -> Result<Json> {
                                 auto path = colvane::string_argument(args, "shell.open", "path");
                                 if (!path) return colvane::fail(path.error());
                                 if (!colvane::is_web_address(*path)) return colvane::fail(std::string(colvane::not_web_address_message));
                                 return Json(nullptr);
                             }}}});
    bridge.register_service(colvane::store_service(context));
    bridge.register_service({"updater",
                             {{"check", [](const Json&) { return stage.next_answer(stage.check_answers); }},
                              {"download_and_install", [](const Json&) -> Result<Json> {
                                  Json run;
                                  {
                                      std::lock_guard lock(stage.mutex);
                                      if (stage.install_runs.empty()) return colvane::fail("no update is staged");
                                      run = std::move(stage.install_runs.front());
                                      stage.install_runs.pop_front();
                                  }
                                  for (const auto& event : run.value("events", Json::array())) {
                                      stage.broadcast(Json{{"event", "updater-download"}, {"payload", event}});
                                  }
                                  std::deque<Json> answer{run.value("answer", Json{{"ok", nullptr}})};
                                  return stage.next_answer(answer);
                              }},
                              // A per-user install whose downloads end as staged.
                              {"cancel", [](const Json&) -> Result<Json> { return Json(nullptr); }},
                              {"system_install", [](const Json&) -> Result<Json> { return Json(nullptr); }}}});
    bridge.register_service({"process",
                             {{"relaunch", [](const Json&) -> Result<Json> { return Json(nullptr); }},
                              {"exit", [](const Json&) -> Result<Json> { return Json(nullptr); }}}});
    static colvane::OpenedFiles opened;
    bridge.register_service(colvane::window_service(opened));
    bridge.install_commands(colvane::command_table());
    colvane::merge_jobs().observe_jobs([](const colvane::JobProgress& job) { stage.pace(job); });

    std::uint16_t port = 0;
    if (argc == 3) port = static_cast<std::uint16_t>(std::stoi(argv[2]));
    colvane::dev::HttpServer server(port);
    const std::string port_text = std::to_string(server.port());
    std::printf("http://127.0.0.1:%s/\n", port_text.c_str());
    std::fflush(stdout);

    server.serve([&root, port_text](const Request& request, int socket) -> Reply {
        // Only pages of this bridge may call it: a page of another site could otherwise reach
        // the loopback address from the user's browser and run commands.
        auto host = request.headers.find("host");
        if (host == request.headers.end() ||
            (host->second != "127.0.0.1:" + port_text && host->second != "localhost:" + port_text)) {
            return {Response{403, "text/plain", "forbidden host", {}}};
        }
        if (auto origin = request.headers.find("origin");
            origin != request.headers.end() && origin->second != "http://127.0.0.1:" + port_text &&
            origin->second != "http://localhost:" + port_text) {
            return {Response{403, "text/plain", "forbidden origin", {}}};
        }

        const std::string& target = request.target;
        if (request.method == "POST" && target.starts_with("/invoke/")) {
            std::string name = target.substr(8);
            auto args = colvane::parse_json(request.body);  // bounded: the calls are printed later
            stage.record(name, args ? std::move(*args) : Json(request.body));
            return {Response{200, "application/json", bridge.answer(name, request.body), {}}};
        }
        if (request.method == "GET" && target == "/events") {
            std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
                "Connection: keep-alive\r\n\r\n: connected\n\n";
            if (!colvane::dev::send_all(socket, head)) {
                ::close(socket);
                return {};
            }
            std::lock_guard lock(stage.mutex);
            stage.listeners.push_back(socket);
            return {};
        }
        if (request.method == "POST" && target == "/test/dialog") {
            Json body = colvane::parse_json(request.body).value_or(Json());
            if (!body.is_object()) return {Response{400, "text/plain", "expected a JSON object", {}}};
            std::lock_guard lock(stage.mutex);
            for (const auto& answer : body.value("open", Json::array())) stage.open_answers.push_back(answer);
            for (const auto& answer : body.value("save", Json::array())) stage.save_answers.push_back(answer);
            return {json_response(nullptr)};
        }
        if (request.method == "POST" && target == "/test/updater") {
            Json body = Json::parse(request.body, nullptr, false);
            if (!body.is_object()) return {Response{400, "text/plain", "expected a JSON object", {}}};
            std::lock_guard lock(stage.mutex);
            for (const auto& answer : body.value("check", Json::array())) stage.check_answers.push_back(answer);
            for (const auto& run : body.value("install", Json::array())) stage.install_runs.push_back(run);
            return {json_response(nullptr)};
        }
        if (request.method == "POST" && target == "/test/slow-merges") {
            Json body = colvane::parse_json(request.body).value_or(Json());
            if (!body.is_object() || !body.value("pauseMs", Json()).is_number_unsigned() ||
                !body.value("stage", Json("")).is_string()) {
                return {Response{400, "text/plain", "expected {\"pauseMs\": N, \"stage\": \"NAME\"}", {}}};
            }
            {
                std::lock_guard lock(stage.mutex);
                stage.paced_stage = body.value("stage", "");
            }
            stage.pause_ms.store(static_cast<int>(std::min<std::uint64_t>(body["pauseMs"].get<std::uint64_t>(), 600'000)));
            return {json_response(nullptr)};
        }
        if (request.method == "POST" && target == "/test/drag-drop") {
            auto payload = colvane::parse_json(request.body);
            if (!payload) return {Response{400, "text/plain", "expected JSON", {}}};
            auto delivered = stage.broadcast(Json{{"event", "drag-drop"}, {"payload", std::move(*payload)}});
            return {json_response(Json{{"listeners", delivered}})};
        }
        if (request.method == "POST" && target == "/test/open-files") {
            Json paths = colvane::parse_json(request.body).value_or(Json());
            if (!paths.is_array() || !std::all_of(paths.begin(), paths.end(), [](const Json& p) { return p.is_string(); })) {
                return {Response{400, "text/plain", "expected a list of paths", {}}};
            }
            opened.add(paths.get<std::vector<std::string>>());
            auto delivered = stage.broadcast(Json{{"event", colvane::opened_files_event}, {"payload", nullptr}});
            return {json_response(Json{{"listeners", delivered}})};
        }
        if (request.method == "GET" && target == "/test/listeners") {
            std::lock_guard lock(stage.mutex);
            return {json_response(Json{{"listeners", stage.listeners.size()}})};
        }
        if (request.method == "GET" && target == "/test/calls") {
            std::lock_guard lock(stage.mutex);
            return {json_response(stage.calls)};
        }
        if (request.method == "GET") return {static_file(root, target)};
        return {Response{405, "text/plain", "method not allowed", {}}};
    });
}
