// A preset's per-file reading (its `fileSettings` member), read and taken over as the page does.
#include <algorithm>

#include "lib/page_request.h"

namespace colvane {
namespace {

// A single value that is not a string rejects the whole map, and through read_entry the whole
// member, so a partly read map never reaches a file.
std::optional<std::map<std::string, std::string>> string_map(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    std::map<std::string, std::string> map;
    for (const auto& [key, item] : value.items()) {
        if (!item.is_string()) return std::nullopt;
        map.emplace(key, item.get<std::string>());
    }
    return map;
}

// Only the filename is required. A missing column map stays empty and a missing delimiter stays
// unset, but either one present with the wrong kind rejects the entry. The delimiter's name is not
// checked here; it is turned into a character only when the entry is applied.
std::optional<PresetFileSettings> read_entry(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto filename = entry.find("filename");
    if (filename == entry.end() || !filename->is_string()) return std::nullopt;
    PresetFileSettings settings{filename->get<std::string>(), {}, std::nullopt};
    if (auto map = entry.find("columnMap"); map != entry.end()) {
        auto read = string_map(*map);
        if (!read) return std::nullopt;
        settings.columnMap = std::move(*read);
    }
    if (auto delimiter = entry.find("delimiter"); delimiter != entry.end()) {
        if (!delimiter->is_string()) return std::nullopt;
        settings.delimiter = delimiter->get<std::string>();
    }
    return settings;
}

}  // namespace

std::optional<std::vector<PresetFileSettings>> read_preset_file_settings(const Json& document) {
    auto value = document.find("fileSettings");
    if (value == document.end()) return std::vector<PresetFileSettings>{};
    if (!value->is_array()) return std::nullopt;
    std::vector<PresetFileSettings> entries;
    for (const Json& item : *value) {
        auto entry = read_entry(item);
        if (!entry) return std::nullopt;
        entries.push_back(std::move(*entry));
    }
    return entries;
}

// The result runs parallel to `entries`, which claim files in their own order. With valid files
// A.csv and a.csv, two entries for "a.csv" get 0 and 1, and a third gets none. A failed file is
// passed over, so it is never claimed.
std::vector<std::optional<std::size_t>> preset_file_settings_targets(const std::vector<PresetFileSettings>& entries,
                                                                     const std::vector<ListedFile>& files) {
    std::vector<bool> taken(files.size(), false);
    std::vector<std::optional<std::size_t>> targets;
    for (const PresetFileSettings& entry : entries) {
        const std::string wanted = normalize_file_name(entry.filename);
        std::size_t i = 0;
        while (i < files.size() &&
               (taken[i] || files[i].error || normalize_file_name(files[i].meta.filename) != wanted)) {
            ++i;
        }
        if (i < files.size()) taken[i] = true;
        targets.push_back(i < files.size() ? std::optional(i) : std::nullopt);
    }
    return targets;
}

std::vector<ListedFile> apply_preset_file_settings(const std::vector<PresetFileSettings>& entries,
                                                   std::vector<ListedFile> files) {
    const auto targets = preset_file_settings_targets(entries, files);
    for (std::size_t e = 0; e < entries.size(); ++e) {
        if (!targets[e]) continue;
        const PresetFileSettings& entry = entries[e];
        ListedFile& file = files[*targets[e]];
        FileConfig& config = file.config;
        const std::vector<std::string> header = header_columns_of(file);
        // The entry's map replaces the file's own instead of adding to it. If it renames qty and
        // total but the header has only qty, one rename is kept.
        config.columnMap.clear();
        for (const auto& [from, to] : entry.columnMap) {
            if (std::find(header.begin(), header.end(), from) != header.end()) config.columnMap.emplace(from, to);
        }
        // An entry without a delimiter also clears one the file had. Files that no entry goes to
        // keep their whole configuration.
        config.delimiter.reset();
        if (entry.delimiter) config.delimiter = delimiter_named(*entry.delimiter);
    }
    return files;
}

}  // namespace colvane
