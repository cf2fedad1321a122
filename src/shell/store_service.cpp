/*
 * Turns calls from the page into operations on a settings store. Each operation is registered
 * under a short name and wrapped so that the store is found and opened from the call's own
 * arguments before the operation runs. The operations therefore carry no state from one call to
 * the next. Loading defaults, setting and deleting act on the opened store, and writing it out is
 * a separate call.
 */
#include "shell/store_service.h"

#include "lib/settings_store.h"

namespace colvane {
namespace {

using StoreOperation = Result<Json> (*)(SettingsStore& store, const Json& args, std::string_view name);

// Wraps `operation` with the steps that all operations share, so a missing path or a store that
// does not open fails before it runs. The closure holds its own copy of the context and the full
// name, such as "store.get", which the argument checks receive.
ServiceOperation store_operation(const ShellContext& context, std::string name, StoreOperation operation) {
    return [context, name = "store." + name, operation](const Json& args) -> Result<Json> {
        auto path = string_argument(args, name, "path");
        if (!path) return fail(path.error());
        auto store = open_settings_store(context, *path);
        if (!store) return fail(store.error());
        return operation(**store, args, name);
    };
}

}  // namespace

Service store_service(const ShellContext& context) {
    Service service{"store", {}};
    auto add = [&](std::string name, StoreOperation operation) {
        service.operations.emplace(name, store_operation(context, name, operation));
    };
    add("load", [](SettingsStore& store, const Json& args, std::string_view) -> Result<Json> {
        if (auto defaults = args.find("defaults"); defaults != args.end() && defaults->is_object()) {
            for (const auto& [key, value] : defaults->items()) {
                // Defaults only fill gaps: a key the store already has keeps its value.
                if (!store.has(key)) store.set(key, value);
            }
        }
        return Json(nullptr);
    });
    add("get", [](SettingsStore& store, const Json& args, std::string_view name) -> Result<Json> {
        auto key = string_argument(args, name, "key");
        if (!key) return fail(key.error());
        // A missing key answers null, just as a stored null does; "has" tells the two apart.
        return store.get(*key).value_or(Json(nullptr));
    });
    add("set", [](SettingsStore& store, const Json& args, std::string_view name) -> Result<Json> {
        auto key = string_argument(args, name, "key");
        if (!key) return fail(key.error());
        auto value = args.find("value");
        // With "untilCleanExit": true the member is left out of the save at a clean exit.
        auto until_clean_exit = args.find("untilCleanExit");
        // Only a real boolean true counts; a string or a number leaves the member an ordinary one.
        const bool session_only = until_clean_exit != args.end() && until_clean_exit->is_boolean() &&
                                  until_clean_exit->get<bool>();
        // A call without "value" stores null and does not remove the key.
        store.set(*key, value == args.end() ? Json(nullptr) : *value, session_only);
        return Json(nullptr);
    });
    add("has", [](SettingsStore& store, const Json& args, std::string_view name) -> Result<Json> {
        auto key = string_argument(args, name, "key");
        if (!key) return fail(key.error());
        return Json(store.has(*key));
    });
    add("delete", [](SettingsStore& store, const Json& args, std::string_view name) -> Result<Json> {
        auto key = string_argument(args, name, "key");
        if (!key) return fail(key.error());
        return Json(store.remove(*key));
    });
    add("save", [](SettingsStore& store, const Json&, std::string_view) -> Result<Json> {
        auto saved = store.save();
        if (!saved) return fail(saved.error());
        return Json(nullptr);
    });
    return service;
}

}  // namespace colvane
