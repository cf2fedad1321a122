#include "lib/presets.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "lib/file_io.h"
#include "lib/folders.h"
#include "lib/settings_store.h"
#include "lib/system_opener.h"
#include "lib/unicode_alnum.h"
#include "parse/os_error.h"
#include "parse/utf8.h"

namespace colvane {

namespace fs = std::filesystem;

namespace {
// Decodes the UTF-8 sequence at `i` and gives its code point and length. A byte that does not
// start a well-formed sequence counts as one character of its own that is not alphanumeric.
std::pair<char32_t, std::size_t> next_code_point(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return {0xFFFD, 1};
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    return {cp, length};
}

bool exists_following_links(const fs::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool anything_at(const fs::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// True when the file name's extension (the text after its last dot, when that dot is not its
// first character) is exactly "json".
bool has_json_extension(std::string_view file_name) {
    std::size_t dot = file_name.rfind('.');
    return dot != std::string_view::npos && dot > 0 && file_name != ".." && file_name.substr(dot + 1) == "json";
}

// Reads and parses one preset file; nothing when it cannot be read, is not UTF-8 or does not parse.
std::optional<Json> read_preset(const fs::path& path) {
    auto text = read_whole_file(path);
    if (!text || validate_utf8(*text)) return std::nullopt;
    Json parsed = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

Result<void> write_preset(const fs::path& path, const Json& document) {
    auto text = encode_preset(document);
    if (!text) return fail(std::move(text).error());
    return write_file_atomically(path, *text);
}

// The folder that holds `path`: the path without its last component. The root and the empty path
// have none and stand for themselves; a bare relative name lies in the current folder.
std::string containing_folder(const std::string& path) {
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return path;  // empty, or the root
    std::size_t slash = path.rfind('/', end);
    if (slash == std::string::npos) return ".";
    std::size_t parent_end = path.find_last_not_of('/', slash);
    if (parent_end == std::string::npos) return "/";
    return path.substr(0, parent_end + 1);
}
}  // namespace

std::string preset_file_name(std::string_view name) {
    std::string file;
    file.reserve(name.size() + 5);
    for (std::size_t i = 0; i < name.size();) {
        auto [cp, length] = next_code_point(name, i);
        if (cp == ' ' || cp == '-' || cp == '_' || is_unicode_alphanumeric(cp)) {
            file.append(name.substr(i, length));
        } else {
            file += '_';
        }
        i += length;
    }
    return file + ".json";
}

Result<std::string> encode_preset(const Json& document) {
    try {
        // nlohmann::json keeps object members in a std::map, whose std::string keys compare like
        // memcmp: byte by byte, unsigned.
        const nlohmann::json sorted = document;
        return sorted.dump(2);
    } catch (const nlohmann::json::exception& e) {
        return fail(e.what());
    }
}

Result<Json> load_all_presets(const ShellContext& context) {
    auto folder = presets_dir(context);
    if (!folder) return fail(std::move(folder).error());
    if (!exists_following_links(*folder)) return Json::array();

    DIR* dir = ::opendir(folder->c_str());
    if (!dir) return fail(os_error_text(errno));
    Json presets = Json::array();
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        std::string_view file_name = entry->d_name;
        if (file_name == "." || file_name == ".." || !has_json_extension(file_name)) continue;
        if (auto preset = read_preset(*folder / file_name)) presets.push_back(std::move(*preset));
    }
    int error = errno;
    ::closedir(dir);
    if (error != 0) return fail(os_error_text(error));
    return presets;
}

Result<Json> save_preset_file(const ShellContext& context, std::string name, Json data) {
    auto folder = presets_dir(context);
    if (!folder) return fail(std::move(folder).error());
    if (auto made = create_folder_all(*folder); !made) return fail(std::move(made).error());
    if (auto written = write_preset(*folder / preset_file_name(name), data); !written) {
        return fail(std::move(written).error());
    }
    return nullptr;
}

Result<Json> delete_preset_file(const ShellContext& context, std::string name) {
    auto folder = presets_dir(context);
    if (!folder) return fail(std::move(folder).error());
    const fs::path file = *folder / preset_file_name(name);
    if (!exists_following_links(file)) return nullptr;
    if (::unlink(file.c_str()) != 0) return fail(os_error_text(errno));
    return nullptr;
}

Result<Json> open_presets_folder(const ShellContext& context) {
    auto folder = presets_dir(context);
    if (!folder) return fail(std::move(folder).error());
    if (auto made = create_folder_all(*folder); !made) return fail(std::move(made).error());
    if (auto shown = show_folder(context, folder->string()); !shown) return fail(std::move(shown).error());
    return nullptr;
}

Result<Json> reveal_in_explorer(const ShellContext& context, std::string path) {
    if (auto shown = show_folder(context, containing_folder(path)); !shown) return fail(std::move(shown).error());
    return nullptr;
}

Result<Json> migrate_presets_from_store(const ShellContext& context) {
    auto store = open_settings_store(context, settings_file_name);
    if (!store) return fail(std::move(store).error());
    auto stored = (*store)->get("presets");
    if (!stored) return nullptr;

    if (stored->is_array() && !stored->empty()) {
        auto folder = presets_dir(context);
        if (!folder) return fail(std::move(folder).error());
        if (auto made = create_folder_all(*folder); !made) return fail(std::move(made).error());
        for (const Json& element : *stored) {
            std::string name = "preset";
            if (element.is_object()) {
                if (auto it = element.find("name"); it != element.end() && it->is_string()) {
                    name = it->get<std::string>();
                }
            }
            // An existing file is never replaced; of several presets with one file name the first
            // one written stays.
            const fs::path file = *folder / preset_file_name(name);
            if (anything_at(file)) continue;
            if (auto written = write_preset(file, element); !written) return fail(std::move(written).error());
        }
    }

    (*store)->remove("presets");
    if (auto saved = (*store)->save(); !saved) return fail(std::move(saved).error());
    return nullptr;
}

}  // namespace colvane
