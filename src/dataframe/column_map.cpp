/*
 * Computes a file's column names after its renames and refuses a header in which two would be
 * equal. All the new names are made first and compared afterwards, which is what lets two columns
 * swap names.
 */
#include "dataframe/column_map.h"

#include <unordered_map>

namespace colvane {

namespace {

std::string quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

}  // namespace

Result<std::vector<std::string>> mapped_column_names(std::span<const std::string_view> header,
                                                     const std::map<std::string, std::string>& map,
                                                     std::string_view file_name) {
    std::vector<std::string> names;
    std::vector<bool> renamed;
    names.reserve(header.size());
    renamed.reserve(header.size());
    for (std::string_view name : header) {
        auto entry = map.find(std::string(name));
        // An entry that maps a name to itself is no rename, so a clash is blamed on the other
        // column.
        renamed.push_back(entry != map.end() && entry->second != name);
        names.push_back(entry == map.end() ? std::string(name) : entry->second);
    }
    // The first column to take each new name; a second one is the clash.
    std::unordered_map<std::string_view, std::size_t> taken;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The keys are views into `names`, which must not change during this loop.
        auto [first, fresh] = taken.emplace(names[i], i);
        if (fresh) continue;
        const std::size_t j = first->second;
        const std::string prefix = "Could not rename the columns of " + quoted(file_name) + ": ";
        if (renamed[i] && renamed[j]) {
            return fail(prefix + quoted(header[j]) + " and " + quoted(header[i]) + " cannot both become " +
                        quoted(names[i]));
        }
        // One of the two keeps its own name: the other was mapped onto it.
        const std::size_t moved = renamed[i] ? i : j;
        // With columns a, b and the map a=b, the clash shows at b, which was not renamed, so the
        // message names a.
        return fail(prefix + quoted(header[moved]) + " cannot become " + quoted(names[moved]) +
                    ", a column the file already has");
    }
    return names;
}

}  // namespace colvane
