/*
 * Parses a command's argument text while a parser callback watches the keys, since repetitions can
 * no longer be seen in the finished object.
 */
#include "lib/arguments.h"

#include <set>
#include <vector>

#include "types/json_text.h"

namespace colvane {

Result<Arguments> parse_arguments(std::string_view text) {
    // Checked on the raw text, before the parser builds any values.
    if (auto too_deep = json_nesting_error(text)) return fail("arguments are " + *too_deep);
    Arguments args;
    std::vector<std::set<std::string>> keys_seen;  // one set per object being parsed
    std::string current_argument;                  // the top-level key whose value is being parsed

    auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start: keys_seen.emplace_back(); break;
            case Json::parse_event_t::object_end: keys_seen.pop_back(); break;
            case Json::parse_event_t::key: {
                std::string key = parsed.get<std::string>();
                // Keys of the outermost object arrive at depth 1; deeper keys are charged to the
                // argument they lie in.
                if (depth == 1) current_argument = key;
                bool fresh = keys_seen.back().insert(key).second;
                // Keeps the first repetition per argument: {"settings":{"a":1,"a":2}} records "a"
                // under "settings". A repeated top-level key is recorded under itself.
                if (!fresh) args.repeated_key_in.try_emplace(current_argument, key);
                break;
            }
            default: break;
        }
        return true;
    };

    try {
        args.object = Json::parse(text.begin(), text.end(), callback);
    } catch (const Json::exception& e) {
        return fail(std::string("arguments are not valid JSON: ") + e.what());
    }
    if (!args.object.is_object()) return fail("arguments must be a JSON object");
    return args;
}

}  // namespace colvane
