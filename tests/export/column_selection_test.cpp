// A vertical merge told exactly which columns to keep writes exactly those, in that order: a
// column of the first file that a later file lacks is written with empty cells for that file's
// rows, and of the columns only some files have, just the listed ones. Streamed to delimited text
// and merged in memory (the path a workbook takes) give the same file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "dataframe/load.h"
#include "export/result_writer.h"
#include "export/vertical_stream.h"
#include "merge/merge_all.h"
#include "merge/test_tables.h"

namespace colvane {
namespace {

using namespace colvane::testing;

class ColumnSelection : public ::testing::Test {
protected:
    void SetUp() override {
        // Three months; March has no Region, February adds Discount, March adds Notes.
        files = {config_of(dir.write("jan.csv", "Date,Region,Sales Rep,Amount\n01-05,North,Ann,10\n")),
                 config_of(dir.write("feb.csv", "Date,Region,Sales Rep,Amount,Discount\n02-07,South,Bo,20,5%\n")),
                 config_of(dir.write("mar.csv", "Date,Sales Rep,Amount,Notes\n03-09,Cy,30,late\n"))};
    }

    ExportSettings settings(std::optional<std::vector<std::string>> keep, const std::string& format = "csv") {
        ExportSettings s;
        s.outputPath = dir.file("out." + format);
        s.format = format;
        s.includeHeader = true;
        s.mergeDirection = "vertical";
        s.keepUnmatched = false;  // what the checkbox says plays no part once the columns are listed
        s.keepColumns = std::move(keep);
        return s;
    }

    // The file the streamed job writes, and the one the in-memory merge and writer write.
    std::pair<std::string, std::string> both_paths(const ExportSettings& s) {
        EXPECT_TRUE(can_stream_vertical(files, s));
        auto streamed = stream_vertical(files, s);
        EXPECT_TRUE(streamed) << streamed.error();
        const std::string streamed_text = read_text(s.outputPath);
        std::filesystem::remove(s.outputPath);
        auto merged = merge_all(files, merge_options_from(s));
        EXPECT_TRUE(merged) << merged.error();
        if (!merged) return {streamed_text, ""};
        auto written = write_result(*merged, s, files);
        EXPECT_TRUE(written) << written.error();
        const std::string merged_text = read_text(s.outputPath);
        std::filesystem::remove(s.outputPath);
        return {streamed_text, merged_text};
    }

    TempDir dir;
    std::vector<FileConfig> files;
};

const std::vector<std::string> kMatched{"Date", "Region", "Sales Rep", "Amount"};

std::vector<std::string> with(std::vector<std::string> names, const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

TEST_F(ColumnSelection, WritesExactlyTheListedColumns) {
    struct Case {
        std::string label;
        std::vector<std::string> keep;
        std::string header;
        std::function<void(ExportSettings&, std::vector<FileConfig>&)> change = [](auto&, auto&) {};
    };
    const std::vector<Case> cases{
        {"no unmatched column (None)", kMatched, "Date,Region,Sales Rep,Amount"},
        {"every unmatched column (All)", with(kMatched, {"Discount", "Notes"}),
         "Date,Region,Sales Rep,Amount,Discount,Notes"},
        {"one unmatched column chosen", with(kMatched, {"Notes"}), "Date,Region,Sales Rep,Amount,Notes"},
        {"in the listed order", {"Notes", "Amount", "Date"}, "Notes,Amount,Date"},
        {"a name no file has is passed over", with(kMatched, {"Gone"}), "Date,Region,Sales Rep,Amount"},
        {"nothing listed", {}, ""},
        {"an excluded name goes all the same", kMatched, "Date,Sales Rep,Amount",
         [](auto&, std::vector<FileConfig>& f) { f[1].excludedColumns = {"Region"}; }},
        {"the source column follows", kMatched, "Date,Region,Sales Rep,Amount,Source file",
         [](ExportSettings& s, auto&) { s.addSourceColumn = true; }},
        {"the checkbox and selection are not read", with(kMatched, {"Discount"}),
         "Date,Region,Sales Rep,Amount,Discount",
         [](ExportSettings& s, auto&) {
             s.keepUnmatched = true;
             s.selectedUnmatchedColumns = {"Notes"};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExportSettings s = settings(c.keep);
        const std::vector<FileConfig> months = files;
        c.change(s, files);
        auto [streamed, merged] = both_paths(s);
        files = months;
        EXPECT_EQ(streamed.substr(0, streamed.find('\n')), c.header);
        EXPECT_EQ(merged, streamed);
    }
}

TEST_F(ColumnSelection, AFileWithoutAColumnGetsEmptyCells) {
    auto [streamed, merged] = both_paths(settings(with(kMatched, {"Notes"})));
    EXPECT_EQ(streamed,
              "Date,Region,Sales Rep,Amount,Notes\n"
              "01-05,North,Ann,10,\n"
              "02-07,South,Bo,20,\n"
              "03-09,,Cy,30,late\n");
    EXPECT_EQ(merged, streamed);
}

TEST_F(ColumnSelection, WithoutAListTheColumnsFollowTheOldOptions) {
    // Requests made before the list existed keep their meaning: the common columns only, and an
    // empty selection of unmatched columns keeps them all.
    ExportSettings common = settings(std::nullopt);
    EXPECT_EQ(both_paths(common).first.substr(0, 26), "Date,Sales Rep,Amount\n01-0");
    ExportSettings all = settings(std::nullopt);
    all.keepUnmatched = true;
    EXPECT_EQ(both_paths(all).first.substr(0, 46), "Date,Region,Sales Rep,Amount,Discount,Notes\n01");
}

TEST_F(ColumnSelection, AWorkbookGetsTheSameHeader) {
    ExportSettings s = settings(with(kMatched, {"Discount"}), "xlsx");
    ASSERT_FALSE(can_stream_vertical(files, s));
    auto merged = merge_all(files, merge_options_from(s));
    ASSERT_TRUE(merged) << merged.error();
    ASSERT_TRUE(write_result(*merged, s, files).has_value());
    auto loaded = load(config_of(s.outputPath));
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->names(), with(kMatched, {"Discount"}));
    EXPECT_EQ(loaded->height(), 3u);
}

}  // namespace
}  // namespace colvane
