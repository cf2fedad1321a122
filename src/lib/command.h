#pragma once
// One entry of the command table: a name, its argument keys in decoding order, and a handler.
//
// Arguments are decoded in table order; the first that fails stops the call with
// "invalid args `KEY` for command `NAME`: REASON", and the handler does not run. A missing
// member's reason is "command NAME missing required key KEY".
#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "lib/arguments.h"
#include "lib/shell_context.h"
#include "types/export_settings.h"
#include "types/file_config.h"
#include "types/json.h"
#include "types/json_decode.h"
#include "types/result.h"

namespace colvane {

struct Command {
    std::string_view name;
    std::vector<std::string_view> keys;  // argument keys, in decoding order
    std::function<Result<Json>(const ShellContext&, const Arguments&)> run;
};

// Decoding of one argument by its C++ type.
template <class T> struct ArgumentDecoder;
template <> struct ArgumentDecoder<std::string> {
    static constexpr bool record = false;
    static Result<std::string> decode(const Json& v) { return decode_string(v); }
};
template <> struct ArgumentDecoder<bool> {
    static constexpr bool record = false;
    static Result<bool> decode(const Json& v) { return decode_bool(v); }
};
template <> struct ArgumentDecoder<std::uint64_t> {
    static constexpr bool record = false;
    static Result<std::uint64_t> decode(const Json& v) { return decode_u64(v); }
};
template <> struct ArgumentDecoder<std::vector<std::string>> {
    static constexpr bool record = false;
    static Result<std::vector<std::string>> decode(const Json& v) { return decode_string_list(v); }
};
template <> struct ArgumentDecoder<std::vector<FileConfig>> {
    static constexpr bool record = true;
    static Result<std::vector<FileConfig>> decode(const Json& v) { return decode_file_config_list(v); }
};
template <> struct ArgumentDecoder<ExportSettings> {
    static constexpr bool record = true;
    static Result<ExportSettings> decode(const Json& v) { return decode_export_settings(v); }
};
// A string argument that names a file; a NUL character inside is refused (decode_path).
struct PathArgument {
    std::string text;
};
template <> struct ArgumentDecoder<PathArgument> {
    static constexpr bool record = false;
    static Result<PathArgument> decode(const Json& v) {
        auto path = decode_path(v);
        if (!path) return fail(std::move(path).error());
        return PathArgument{std::move(*path)};
    }
};
// A member a command may do without: absent or null gives nothing, else it decodes as T.
template <class T> struct ArgumentDecoder<std::optional<T>> {
    static constexpr bool record = ArgumentDecoder<T>::record;
    static std::optional<T> absent() { return std::nullopt; }
    static Result<std::optional<T>> decode(const Json& v) {
        if (v.is_null()) return std::optional<T>();
        auto decoded = ArgumentDecoder<T>::decode(v);
        if (!decoded) return fail(std::move(decoded).error());
        return std::optional<T>(std::move(*decoded));
    }
};
// Any JSON value, taken as it is (preset documents).
template <> struct ArgumentDecoder<Json> {
    static constexpr bool record = false;
    static Result<Json> decode(const Json& v) { return v; }
};

// An optional text encoding argument: absent means by byte-order mark.
struct EncodingArgument {
    TextEncoding encoding = TextEncoding::ByMark;
};
template <> struct ArgumentDecoder<EncodingArgument> {
    static constexpr bool record = false;
    static Result<EncodingArgument> decode(const Json& v) {
        auto encoding = decode_text_encoding(v);
        if (!encoding) return fail(std::move(encoding).error());
        return EncodingArgument{*encoding};
    }
    static EncodingArgument absent() { return {}; }
};

// An optional delimiter argument: absent means detected as the file's extension says.
struct DelimiterArgument {
    std::optional<char> delimiter;
};
template <> struct ArgumentDecoder<DelimiterArgument> {
    static constexpr bool record = false;
    static Result<DelimiterArgument> decode(const Json& v) {
        auto delimiter = decode_delimiter(v);
        if (!delimiter) return fail(std::move(delimiter).error());
        return DelimiterArgument{*delimiter};
    }
    static DelimiterArgument absent() { return {}; }
};

// Decodes the argument `key` of command `name` into T, or gives the framed failure text. A type
// whose decoder has absent() may be left out.
template <class T>
Result<T> decode_argument(const Arguments& args, std::string_view name, std::string_view key) {
    auto frame = [&](const std::string& reason) {
        return "invalid args `" + std::string(key) + "` for command `" + std::string(name) + "`: " + reason;
    };
    auto it = args.object.find(key);
    if (it == args.object.end()) {
        if constexpr (requires { ArgumentDecoder<T>::absent(); }) return ArgumentDecoder<T>::absent();
        return fail(frame("command " + std::string(name) + " missing required key " + std::string(key)));
    }
    if constexpr (ArgumentDecoder<T>::record) {
        // Records refuse a key given twice; JSON parsing itself kept only one of the values.
        if (auto rep = args.repeated_key_in.find(std::string(key)); rep != args.repeated_key_in.end()) {
            return fail(frame("duplicate field `" + rep->second + "`"));
        }
    }
    auto decoded = ArgumentDecoder<T>::decode(*it);
    if (!decoded) return fail(frame(decoded.error()));
    return decoded;
}

// Builds a table entry for a handler taking the shell context and the decoded arguments.
template <class... A>
Command make_command(std::string_view name, std::array<std::string_view, sizeof...(A)> keys,
                     Result<Json> (*handler)(const ShellContext&, A...)) {
    auto run = [name, keys, handler](const ShellContext& context, const Arguments& args) -> Result<Json> {
        std::tuple<std::optional<std::decay_t<A>>...> values;
        std::string error;
        // Decode in table order, stopping at the first failure.
        auto decode_all = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return ([&] {
                auto decoded = decode_argument<std::decay_t<A>>(args, name, keys[I]);
                if (!decoded) {
                    error = std::move(decoded).error();
                    return false;
                }
                std::get<I>(values).emplace(std::move(*decoded));
                return true;
            }() && ...);
        };
        if (!decode_all(std::index_sequence_for<A...>{})) return fail(std::move(error));
        return std::apply([&](auto&... v) { return handler(context, std::move(*v)...); }, values);
    };
    return Command{name, std::vector<std::string_view>(keys.begin(), keys.end()), std::move(run)};
}

// The failure text of a call `name` that ended in an exception: "command `NAME` failed: " and
// "not enough memory" for an allocation failure, the exception's text otherwise.
std::string unexpected_failure_message(std::string_view name, std::exception_ptr error);

// Runs the command `name` of `table` with the arguments' JSON text. Gives nothing when the table
// has no such command (the transport answers that with an error of its own). Nothing escapes: an
// exception thrown anywhere in the call becomes the call's failure (unexpected_failure_message).
std::optional<Result<Json>> invoke_command(std::span<const Command> table, std::string_view name,
                                           std::string_view args_json, const ShellContext& context);

}  // namespace colvane
