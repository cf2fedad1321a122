// A workbook's limits are met before the work: a result with more rows than a sheet holds is
// refused as soon as that is sure, before the rest of the input is read and before any file
// exists; asked to, the rows continue on further sheets instead.
#include "export/xlsx_limits.h"

#include <gtest/gtest.h>

#include "dataframe/load.h"
#include "export/merge_and_export.h"
#include "export/result_writer.h"
#include "export/export_support.h"
#include "failure_of.h"
#include "merge/test_tables.h"
#include "parse/probe.h"

namespace colvane {
namespace {

using namespace colvane::testing;

// Holds the row limit of an XLSX sheet to account at three levels: the bare row check, the whole
// merge and export, and the writer that splits rows over sheets. The middle level shows when a
// refusal comes by listing a missing file last: if that file's error appears instead of the
// limit's, the inputs were read first. The fixture keeps inputs and outputs in one temporary
// folder, so its listing also shows whether a file was left behind.
TEST(XlsxLimits, RowsCountTheHeader) {
    EXPECT_TRUE(check_xlsx_rows(1048575, true, false));
    // With no header the same 1,048,576 rows just fill the sheet; the header in the next check
    // makes them 1,048,577, one too many.
    EXPECT_TRUE(check_xlsx_rows(1048576, false, false));
    EXPECT_EQ(failure_of(check_xlsx_rows(1048576, true, false)),
              "Cell write error: the result has 1,048,577 rows with the header, more than the 1,048,576 rows an "
              "XLSX sheet holds. Save as CSV instead, or turn on \"Continue on new sheets\" to split the rows over "
              "several sheets.");
    // The third argument marks the count as a lower bound, which turns "has" into "has at least"
    // in the message.
    EXPECT_TRUE(failure_of(check_xlsx_rows(2000000, false, true))
                    .starts_with("Cell write error: the result has at least 2,000,000 rows, more than"));
}

// All data rows are alike, so removing duplicates could shrink such a file to a single row.
std::string column_of(std::size_t rows) {
    std::string text = "Key,Value\n";
    for (std::size_t i = 0; i < rows; ++i) text += "k,v\n";
    return text;
}

class EarlyRefusal : public ::testing::Test {
protected:
    void SetUp() override {
        // Each file fits a sheet by itself; together they give 1,200,000 rows and a header, over
        // the limit.
        big = config_of(dir.write("big.csv", column_of(600000)));
        more = config_of(dir.write("more.csv", column_of(600000)));
        gone = config_of(dir.file("gone.csv"));  // never read when the refusal comes first
    }

    ExportSettings settings(const std::string& format) {
        ExportSettings s;
        s.outputPath = dir.file("out." + format);
        s.format = format;
        s.includeHeader = true;
        s.mergeDirection = "vertical";
        s.keepColumns = std::vector<std::string>{"Key", "Value"};
        return s;
    }

    // Folds success and failure into one string, so a test can compare either outcome without
    // touching error() on a success.
    std::string answer(std::vector<FileConfig> files, ExportSettings s) {
        auto written = merge_and_export(std::move(files), std::move(s), nullptr);
        return written ? "written" : written.error();
    }

    TempDir dir;
    FileConfig big, more, gone;
};

TEST_F(EarlyRefusal, BeforeTheLaterFilesAreReadAndBeforeAnyFileExists) {
    const std::string refused =
        "Cell write error: the result has at least 1,200,001 rows with the header, more than the 1,048,576 rows "
        "an XLSX sheet holds. Save as CSV instead, or turn on \"Continue on new sheets\" to split the rows over "
        "several sheets.";
    // The error of loading the missing file by itself serves as the sign that an export got as far
    // as reading it.
    const std::string missing = failure_of(load(gone));
    EXPECT_EQ(answer({big, more, gone}, settings("xlsx")), refused);

    ExportSettings left_join = settings("xlsx");
    left_join.mergeDirection = "horizontal";
    left_join.joinColumns = {"Key"};
    // A left join keeps each row of its first file, so 1,048,576 rows and a header are one too
    // many whatever the second file holds.
    FileConfig wide = config_of(dir.write("wide.csv", column_of(1048576)));
    EXPECT_TRUE(answer({wide, gone}, left_join)
                    .starts_with("Cell write error: the result has at least 1,048,577 rows with the header, more"));

    // Where the rows fit or may yet shrink, the files are read as usual (and the third fails).
    ExportSettings text = settings("csv");
    ExportSettings split = settings("xlsx");
    split.splitSheets = true;
    ExportSettings dedup = settings("xlsx");
    dedup.deduplicate = true;
    ExportSettings inner = left_join;
    // With matched rows alone kept, rows of the first file may drop out, so its height no longer
    // proves an overflow.
    inner.joinMatchedOnly = true;
    // A CSV has no sheet limit, splitting lifts it, and deduplication may bring the total below
    // it.
    for (const ExportSettings& s : {text, split, dedup}) EXPECT_EQ(answer({big, more, gone}, s), missing) << s.format;
    EXPECT_EQ(answer({wide, gone}, inner), missing);
    // Neither the refused exports nor the failed ones left an output.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"big.csv", "more.csv", "wide.csv"}));
}

TEST_F(EarlyRefusal, AResultWithoutColumnsHasNoRowsToRefuse) {
    ExportSettings nothing = settings("xlsx");
    // The inputs still hold 1,200,000 rows, but with no column kept there is nothing to count
    // against the limit.
    nothing.keepColumns = std::vector<std::string>{};
    EXPECT_EQ(answer({big, more}, nothing), "written");
}

TEST(XlsxSplitSheets, RowsContinueOnSheetsNamedAfterTheFirstUnderTheHeader) {
    TempDir dir;
    const std::size_t per_sheet = 1048575;
    // Two rows more than one sheet takes, so the second sheet gets exactly two below its own
    // header.
    Texts keys(per_sheet + 2, std::optional<std::string>("x"));
    keys[0] = "first";
    keys[per_sheet - 1] = "last of sheet 1";
    keys[per_sheet] = "first of sheet 2";
    keys[per_sheet + 1] = std::nullopt;
    ExportSettings s = settings_for(dir.file("out.xlsx"), "xlsx");
    s.splitSheets = true;
    ASSERT_EQ(write_result(table_of({{"Key", keys}, {"N", Texts(per_sheet + 2, "1")}}), s, {}),
              Result<std::string>(s.outputPath));

    auto meta = parse_file(s.outputPath);
    ASSERT_TRUE(meta) << meta.error();
    EXPECT_EQ(meta->sheets, (std::vector<std::string>{"Sheet1", "Sheet2"}));
    FileConfig second = config_of(s.outputPath);
    // Sheets are counted from 0, so this is Sheet2.
    second.sheetIndex = 1;
    auto tail = load(second);
    ASSERT_TRUE(tail) << tail.error();
    EXPECT_EQ(spec_of(*tail), (TableSpec{{"Key", {"first of sheet 2", kMissing}}, {"N", {"1", "1"}}}));
    auto head = load(config_of(s.outputPath));
    ASSERT_TRUE(head) << head.error();
    ASSERT_EQ(head->height(), per_sheet);
    EXPECT_EQ(head->names(), (std::vector<std::string>{"Key", "N"}));
    EXPECT_EQ(head->columns()[0].cells[0].text(), "first");
    EXPECT_EQ(head->columns()[0].cells[per_sheet - 1].text(), "last of sheet 1");

    // Without the option the same table is refused, and a table that fits stays on one sheet.
    s.splitSheets = false;
    // 1,048,575 + 2 data rows and the header make 1,048,578.
    EXPECT_TRUE(failure_of(write_result(table_of({{"Key", keys}}), s, {}))
                    .starts_with("Cell write error: the result has 1,048,578 rows with the header, more"));
    s.splitSheets = true;
    ASSERT_TRUE(write_result(table_of({{"Key", {"a"}}}), s, {}).has_value());
    // The option alone adds no empty second sheet.
    EXPECT_EQ(parse_file(s.outputPath)->sheets, std::vector<std::string>{"Sheet1"});
}

}  // namespace
}  // namespace colvane
