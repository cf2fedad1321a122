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
#include "types/json_text.h"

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

// Reads and parses one preset file; nothing when it cannot be read, is not UTF-8, does not parse
// or nests deeper than max_json_depth.
std::optional<Json> read_preset(const fs::path& path) {
    auto text = read_whole_file(path);
    if (!text || validate_utf8(*text)) return std::nullopt;
    // A file nested too deeply is skipped like one that does not parse.
    auto parsed = parse_json(*text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

Result<void> write_preset(const fs::path& path, const Json& document) {
    auto text = encode_preset(document);
    if (!text) return fail(std::move(text).error());
    return write_file_atomically(path, *text);
}

// Presets whose names give one file name (a/b and a?b) can each have a file of their own: the
// name rule's file "STEM.json", then "STEM (2).json", "STEM (3).json" and so on. The brackets
// cannot come out of the name rule, so these names never belong to another preset's name.
fs::path numbered_preset_file(const fs::path& folder, std::string_view stem, unsigned number) {
    if (number <= 1) return folder / (std::string(stem) + ".json");
    return folder / (std::string(stem) + " (" + std::to_string(number) + ").json");
}

std::string_view preset_stem(std::string_view file_name) { return file_name.substr(0, file_name.size() - 5); }

// True when the file holds a preset document whose name is `name`.
bool holds_preset_named(const fs::path& file, std::string_view name) {
    auto document = read_preset(file);
    if (!document || !document->is_object()) return false;
    auto it = document->find("name");
    return it != document->end() && it->is_string() && it->get_ref<const std::string&>() == name;
}

// True when `file_name` is "STEM (N).json" for the given stem and some number N of 2 or more.
bool is_numbered_variant(std::string_view file_name, std::string_view stem) {
    if (!file_name.starts_with(stem) || !file_name.ends_with(").json")) return false;
    std::string_view middle = file_name.substr(stem.size(), file_name.size() - stem.size() - 6);
    if (!middle.starts_with(" (") || middle.size() < 3) return false;
    middle.remove_prefix(2);
    return middle.front() != '0' && middle.find_first_not_of("0123456789") == std::string_view::npos;
}

// The file of the preset `name` for saving and deleting: the name rule's file, unless that file
// holds a preset of another name and a numbered file holds this one (so that deleting or saving
// one of two colliding presets never touches the other).
fs::path preset_file_of(const fs::path& folder, std::string_view name) {
    const std::string file_name = preset_file_name(name);
    const fs::path base = folder / file_name;
    if (!anything_at(base) || holds_preset_named(base, name)) return base;
    const std::string_view stem = preset_stem(file_name);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return base;
    fs::path found = base;
    while (const dirent* entry = ::readdir(dir)) {
        if (is_numbered_variant(entry->d_name, stem) && holds_preset_named(folder / entry->d_name, name)) {
            found = folder / entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Moves one document out of the store into a file of its own: the first of the name's numbered
// files that is free, unless one of them already holds exactly this document (written by an
// earlier, interrupted migration). An existing file is never replaced.
Result<void> migrate_preset(const fs::path& folder, std::string_view name, const Json& document) {
    auto text = encode_preset(document);
    if (!text) return fail(std::move(text).error());
    const std::string stem(preset_stem(preset_file_name(name)));
    for (unsigned number = 1;; ++number) {
        const fs::path file = numbered_preset_file(folder, stem, number);
        if (!anything_at(file)) return write_file_atomically(file, *text);
        if (read_whole_file(file) == *text) return {};
    }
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
    if (auto written = write_preset(preset_file_of(*folder, name), data); !written) {
        return fail(std::move(written).error());
    }
    return nullptr;
}

Result<Json> delete_preset_file(const ShellContext& context, std::string name) {
    auto folder = presets_dir(context);
    if (!folder) return fail(std::move(folder).error());
    const fs::path file = preset_file_of(*folder, name);
    if (!exists_following_links(file)) return nullptr;
    // Where the desktop has a trash, a deleted preset stays restorable from the file manager.
    if (context.trash_file) {
        if (auto trashed = context.trash_file(file); !trashed) return fail(std::move(trashed).error());
        return nullptr;
    }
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
            if (auto moved = migrate_preset(*folder, name, element); !moved) return fail(std::move(moved).error());
        }
    }

    (*store)->remove("presets");
    if (auto saved = (*store)->save(); !saved) return fail(std::move(saved).error());
    return nullptr;
}

}  // namespace colvane
