#pragma once
// The platform-neutral half of the bridge between the page and the program.
//
// The page sends a name and one JSON object of named arguments. A name with a "." is an operation
// of a platform service ("dialog.open", "store.get"); any other name is a command of the core's
// table. Only registered service operations and table commands can be called: anything else is
// refused with "unknown command `NAME`". Every transport (the window, the dev bridge) answers a
// call with one wire object, {"ok": VALUE} or {"error": "TEXT"}.
//
// This file includes no GTK, GLib or WebKit header: the dev bridge uses it too.
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/command.h"
#include "lib/shell_context.h"
#include "types/json.h"
#include "types/result.h"

namespace colvane {

using ServiceOperation = std::function<Result<Json>(const Json& args)>;

// One platform service: its name and its operations by name.
struct Service {
    std::string name;
    std::map<std::string, ServiceOperation, std::less<>> operations;
};

class Bridge {
public:
    explicit Bridge(ShellContext context) : context_(std::move(context)) {}

    // Services are registered once at start-up, in a fixed order.
    void register_service(Service service);
    // Installs the command table; the page may call each of its commands.
    void install_commands(std::span<const Command> table) { commands_ = table; }

    const ShellContext& context() const { return context_; }
    // Names of the registered services, in registration order.
    std::vector<std::string> service_names() const;

    // Runs one call to completion on the calling thread. Whatever the cause, a failure comes back
    // as the call's error: nothing the call throws escapes.
    Result<Json> call(std::string_view name, std::string_view args_json) const;

    // The call's answer in its wire form (answer_text), for the transports.
    std::string answer(std::string_view name, std::string_view args_json) const;

private:
    Result<Json> dispatch(std::string_view name, std::string_view args_json) const;

    ShellContext context_;
    std::vector<Service> services_;
    std::span<const Command> commands_;
};

// The wire form of an answer: {"ok": VALUE} or {"error": "TEXT"}, as compact JSON text.
std::string answer_text(const Result<Json>& answer);

// The argument `key` of a service call as a string, with the bridge's "invalid args" frame when
// it is missing or not a string.
Result<std::string> string_argument(const Json& args, std::string_view operation, std::string_view key);

// True for an absolute http or https address: the only kind the shell service opens.
bool is_web_address(std::string_view address);

// The shell service's refusal of anything but an http or https address.
inline constexpr std::string_view not_web_address_message = "only http and https addresses can be opened";

}  // namespace colvane
