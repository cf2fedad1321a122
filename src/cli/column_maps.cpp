/*
 * Parses the --map arguments into pairs of names and applies them to the listed files. Parsing
 * stops at the first bad argument or conflict. Applying goes one mapping at a time, with the page
 * options updated after each step, so a later mapping sees the files and options that the earlier
 * ones left.
 */
#include "cli/column_maps.h"

#include <algorithm>

namespace colvane {

Result<ColumnMapping> parse_column_mapping(std::string_view argument) {
    ColumnMapping mapping;
    // Points at the name being filled; it moves to mapping.to at the first unescaped "=". Later
    // ones are plain text, so A=B=C maps A to B=C.
    std::string* name = &mapping.from;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        const char c = argument[i];
        // The '\0' past the end matches neither escape, so a trailing backslash is kept as itself.
        const char next = i + 1 < argument.size() ? argument[i + 1] : '\0';
        if (c == '\\' && (next == '=' || next == '\\')) {
            *name += next;
            // Skips the escaped character, which would otherwise be read again: a\=b=c gives "a=b"
            // and "c".
            ++i;
        } else if (c == '=' && name == &mapping.from) {
            name = &mapping.to;
        } else {
            *name += c;
        }
    }
    if (name == &mapping.from || mapping.from.empty() || mapping.to.empty()) {
        return fail("--map \"" + std::string(argument) +
                    "\": give OLD=NEW, two column names (write \\= for an = in a name)");
    }
    return mapping;
}

Result<std::vector<ColumnMapping>> parse_column_mappings(const std::vector<std::string>& arguments) {
    std::vector<ColumnMapping> mappings;
    for (const std::string& argument : arguments) {
        auto mapping = parse_column_mapping(argument);
        if (!mapping) return fail(std::move(mapping).error());
        auto earlier = std::find_if(mappings.begin(), mappings.end(),
                                    [&](const ColumnMapping& m) { return m.from == mapping->from; });
        // Only a different NEW name is a conflict; an exact repeat is accepted.
        if (earlier != mappings.end() && earlier->to != mapping->to) {
            return fail("--map gives \"" + mapping->from + "\" two names: \"" + earlier->to + "\" and \"" +
                        mapping->to + "\"");
        }
        mappings.push_back(std::move(*mapping));
    }
    return mappings;
}

std::vector<ListedFile> with_column_mapping(std::vector<ListedFile> files, const ColumnMapping& mapping) {
    for (ListedFile& file : files) {
        if (file.error) continue;
        const std::vector<std::string> header = header_columns_of(file);
        if (std::find(header.begin(), header.end(), mapping.from) == header.end()) continue;
        // Erasing is harmless when the column had no mapping.
        if (mapping.to == mapping.from) {
            file.config.columnMap.erase(mapping.from);
        } else {
            file.config.columnMap[mapping.from] = mapping.to;
        }
    }
    return files;
}

std::pair<std::vector<ListedFile>, PageOptions> after_column_mappings(std::vector<ListedFile> files,
                                                                      PageOptions options,
                                                                      const std::vector<ColumnMapping>& mappings) {
    for (const ColumnMapping& mapping : mappings) {
        std::vector<ListedFile> mapped = with_column_mapping(files, mapping);
        // Needs the files from both before and after the mapping, so the old list is replaced only
        // afterwards.
        options = after_files_change(files, mapped, std::move(options));
        files = std::move(mapped);
    }
    return {std::move(files), std::move(options)};
}

}  // namespace colvane
