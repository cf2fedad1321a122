/*
 * Converts between tables written as plain literals and StringTable, so that a test can state its
 * input and its expected result in the same form. table_of builds the table, the code under test
 * runs, and spec_of turns the result back for one comparison. For tests that need files, TempDir
 * supplies the paths, config_of wraps one in a FileConfig and read_text fetches what was written.
 */
#pragma once
// Helpers for merge and export tests: tables built in memory, temporary folders with small
// input files, and reading results back.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dataframe/string_table.h"
#include "parse/text_arena.h"
#include "types/file_config.h"

namespace colvane::testing {

using Texts = std::vector<std::optional<std::string>>;
using TableSpec = std::vector<std::pair<std::string, Texts>>;

// An empty optional becomes a missing cell, while "" becomes a text cell of length zero; the two
// stay distinct. If make refuses the columns, the test is marked failed but goes on with an empty
// table.
inline StringTable table_of(const TableSpec& spec) {
    TextArena arena;
    std::vector<Column> columns;
    for (const auto& [name, texts] : spec) {
        Column column{name, {}};
        for (const auto& text : texts) column.cells.push_back(text ? Cell::text(arena.copy(*text)) : Cell());
        columns.push_back(std::move(column));
    }
    auto table = StringTable::make(std::move(columns), arena.blocks());
    EXPECT_TRUE(table.has_value()) << table.error();
    return table ? std::move(*table) : StringTable();
}

// The table as (name, texts) pairs, for whole-table comparisons.
inline TableSpec spec_of(const StringTable& table) {
    TableSpec out;
    for (const Column& column : table.columns()) {
        Texts texts;
        for (const Cell& cell : column.cells) {
            texts.push_back(cell.is_missing() ? std::nullopt : std::optional<std::string>(std::string(cell.text())));
        }
        out.emplace_back(column.name, std::move(texts));
    }
    return out;
}

inline const std::nullopt_t kMissing = std::nullopt;

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the X's in the string it is given, so the pattern has to be a
        // writable local; path_ takes a copy of the result.
        std::string pattern = (std::filesystem::temp_directory_path() / "colvane-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string write(const std::string& name, const std::string& content) const {
        // The temporary stream is closed at the end of this statement, so the content is on file
        // before the path is returned.
        std::ofstream(path_ / name, std::ios::binary) << content;
        return file(name);
    }
    // Names of the entries of the folder, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) out.push_back(entry.path().filename());
        // directory_iterator promises no order, so comparisons need the sort.
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

inline FileConfig config_of(const std::string& path, std::vector<std::string> excluded = {}) {
    FileConfig config;
    config.path = path;
    config.excludedColumns = std::move(excluded);
    return config;
}

}  // namespace colvane::testing
