/*
 * Routes a call by its name to a table command or a service operation and turns the outcome into
 * JSON text. A transport's call runs through answer, call and dispatch, and its result comes back
 * through answer_text. Exceptions from the work stop in call; those from printing stop in answer.
 */
#include "shell/bridge.h"

#include <algorithm>

#include "types/json_text.h"

namespace colvane {

void Bridge::register_service(Service service) { services_.push_back(std::move(service)); }

std::vector<std::string> Bridge::service_names() const {
    std::vector<std::string> names;
    for (const auto& service : services_) names.push_back(service.name);
    return names;
}

Result<Json> Bridge::call(std::string_view name, std::string_view args_json) const {
    try {
        return dispatch(name, args_json);
    } catch (...) {
        return fail(unexpected_failure_message(name, std::current_exception()));
    }
}

std::string Bridge::answer(std::string_view name, std::string_view args_json) const {
    try {
        return answer_text(call(name, args_json));
    } catch (...) {  // printing a large answer can run out of memory too
        return answer_text(fail(unexpected_failure_message(name, std::current_exception())));
    }
}

Result<Json> Bridge::dispatch(std::string_view name, std::string_view args_json) const {
    const auto unknown = [&] { return fail("unknown command `" + std::string(name) + "`"); };
    // The first dot splits the name: "store.get" looks up "get" in "store", and "a.b.c" would look
    // up "b.c" in "a".
    auto dot = name.find('.');
    if (dot == std::string_view::npos) {
        // Commands get the argument text unparsed; the nesting and object checks below cover
        // service operations only.
        auto answer = invoke_command(commands_, name, args_json, context_);
        if (!answer) return unknown();
        return std::move(*answer);
    }
    auto service = std::find_if(services_.begin(), services_.end(),
                                [&](const Service& s) { return s.name == name.substr(0, dot); });
    if (service == services_.end()) return unknown();
    auto operation = service->operations.find(name.substr(dot + 1));
    if (operation == service->operations.end()) return unknown();

    const std::string frame = "invalid args for command `" + std::string(name) + "`: ";
    // Depth is checked on the text before parsing, so the parser never sees arguments refused
    // here.
    if (auto too_deep = json_nesting_error(args_json)) return fail(frame + "arguments are " + *too_deep);
    // With exceptions off, malformed text gives a discarded value, so "{" and "[1]" end in the
    // same error.
    Json args = Json::parse(args_json, nullptr, false);
    if (args.is_discarded() || !args.is_object()) return fail(frame + "expected a JSON object");
    return operation->second(args);
}

std::string answer_text(const Result<Json>& answer) {
    Json wire = Json::object();
    if (answer) wire["ok"] = *answer;
    else wire["error"] = answer.error();
    // The replace handler puts U+FFFD in place of invalid UTF-8; the default one would throw and
    // lose the whole answer.
    return wire.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<std::string> string_argument(const Json& args, std::string_view operation, std::string_view key) {
    auto frame = [&](const std::string& reason) {
        return "invalid args `" + std::string(key) + "` for command `" + std::string(operation) + "`: " + reason;
    };
    auto it = args.find(key);
    if (it == args.end()) {
        return fail(frame("command " + std::string(operation) + " missing required key " + std::string(key)));
    }
    if (!it->is_string()) return fail(frame("expected a string"));
    return it->get<std::string>();
}

bool is_web_address(std::string_view address) {
    auto lower_starts = [&](std::string_view prefix) {
        if (address.size() <= prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = address[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    if (!lower_starts("http://") && !lower_starts("https://")) return false;
    // No white space or control characters: the address goes to another program as it is.
    return std::none_of(address.begin(), address.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

}  // namespace colvane
