/*
 * Turns the input arguments into a flat list of file paths. A folder gives its accepted files, a
 * pattern that names nothing existing gives its matches, and anything else passes through
 * unchanged. The results keep argument order, and a path that comes up again is dropped.
 */
#include "cli/input_paths.h"

#include <glob.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "lib/page_request.h"
#include "parse/os_error.h"

namespace colvane {
namespace {

namespace fs = std::filesystem;

bool has_pattern(const std::string& text) { return text.find_first_of("*?[") != std::string::npos; }

// The accepted files directly inside `folder`, by name (byte order). Hidden entries (lock files
// of office programs among them) are left out.
Result<std::vector<std::string>> folder_files(const std::string& folder) {
    // The error_code forms do not throw. A folder that cannot be opened skips the loop, and a
    // failed increment ends it; both are reported below instead of giving a partial list.
    std::error_code error;
    fs::directory_iterator it(folder, error);
    std::vector<std::string> names;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(".") || !is_accepted_input(name)) continue;
        // Kept apart from error, so one entry that cannot be examined is skipped without ending
        // the scan.
        std::error_code kind_error;
        if (!it->is_regular_file(kind_error)) continue;
        names.push_back(name);
    }
    if (error) return fail(folder + ": " + os_error_text(error.value()));
    if (names.empty()) return fail(folder + ": no xlsx, xls, ods, csv, tsv or txt file in this folder");
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back((fs::path(folder) / name).string());
    return paths;
}

Result<std::vector<std::string>> pattern_files(const std::string& pattern) {
    // Zeroed so that gl_pathc and gl_pathv start out empty. A failed glob gives the same message
    // as one without matches.
    glob_t found{};
    const int status = glob(pattern.c_str(), 0, nullptr, &found);
    std::vector<std::string> paths;
    if (status == 0) paths.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    globfree(&found);
    if (paths.empty()) return fail(pattern + ": no file matches");
    return paths;  // glob sorts its matches
}

}  // namespace

Result<std::vector<std::string>> expand_input_paths(const std::vector<std::string>& arguments) {
    std::vector<std::string> paths;
    std::set<std::string> seen;
    auto add = [&](std::string path) {
        // Compares normalized paths but keeps the first spelling as it was given.
        if (seen.insert(normalize_path(path)).second) paths.push_back(std::move(path));
    };
    for (const std::string& argument : arguments) {
        std::error_code error;
        // Existence is tested before the pattern, so a real file named "data[1].csv" is taken as
        // itself.
        const auto status = fs::status(argument, error);
        std::vector<std::string> expanded;
        if (fs::is_directory(status)) {
            auto files = folder_files(argument);
            // The first folder or pattern that fails ends the whole expansion.
            if (!files) return fail(std::move(files).error());
            expanded = std::move(*files);
        } else if (!fs::exists(status) && has_pattern(argument)) {
            auto files = pattern_files(argument);
            if (!files) return fail(std::move(files).error());
            expanded = std::move(*files);
        } else {
            expanded.push_back(argument);  // the probe reports a missing or unreadable file
        }
        for (std::string& path : expanded) add(std::move(path));
    }
    return paths;
}

}  // namespace colvane
