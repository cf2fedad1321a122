/*
 * Writes small tables through write_result and checks the exact bytes, error texts and folder
 * contents that come out, for csv, tsv, txt and xlsx. Each test works in a TempDir of its own: it
 * builds a table, names the target through settings_for, and reads the target back as text,
 * through openpyxl or with load. Failure tests put the text "old" at the target first, then ask
 * that it is still there and that no temporary file stays beside it. kSample feeds tests of both
 * the delimited and the XLSX writer, so changing one cell of it changes expected texts in several
 * places.
 */
#include "export/result_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dataframe/load.h"
#include "export/export_support.h"
#include "merge/test_tables.h"
#include "failure_of.h"

namespace colvane {
namespace {

using namespace colvane::testing;

// Column names with their cells, six rows. The cells cover a comma, both line-end characters,
// quotes, a tab, a semicolon, padding and leading zeros. The third Name is empty text and the
// fourth is missing: the delimited writer must keep these two apart.
const TableSpec kSample{
    {"Name", {"a, b", "She said \"hi\"", "", kMissing, " pad ", "00123"}},
    {"Note", {"line\nbreak", "cr\rhere", "tab\there", "semi;colon", kMissing, "lit_x000D_al"}},
};

// Writes the result while the process may not grow any file beyond 64 KiB.
Result<std::string> write_under_64_kib_limit(const StringTable& table, const ExportSettings& settings) {
    // The starting failure is replaced inside the callback, so a callback that never ran shows up
    // as "not written".
    Result<std::string> written = fail("not written");
    with_file_size_limit(64 * 1024, [&] { written = write_result(table, settings, {}); });
    return written;
}

TEST(DelimitedWriter, QuotingRuleByFormat) {
    TempDir dir;
    StringTable table = table_of(kSample);
    struct Case {
        std::string format;
        bool header;
        std::string expected;
    };
    // A cell gets quotes for the separator, a quote, CR or LF, and for being empty, so that ""
    // differs from a missing cell, which is written as nothing. The separator depends on the
    // format: "a, b" is quoted in csv and bare in tsv, the cell with a tab the other way round.
    // Padding alone brings no quotes.
    for (const Case& c : std::vector<Case>{
             {"csv", true,
              "Name,Note\n\"a, b\",\"line\nbreak\"\n\"She said \"\"hi\"\"\",\"cr\rhere\"\n\"\",tab\there\n"
              ",semi;colon\n pad ,\n00123,lit_x000D_al\n"},
             {"tsv", false,
              "a, b\t\"line\nbreak\"\n\"She said \"\"hi\"\"\"\t\"cr\rhere\"\n\"\"\t\"tab\there\"\n"
              "\tsemi;colon\n pad \t\n00123\tlit_x000D_al\n"},
         }) {
        std::string path = dir.file("out." + c.format);
        auto written = write_result(table, settings_for(path, c.format, c.header), {});
        ASSERT_TRUE(written.has_value()) << written.error();
        EXPECT_EQ(*written, path);
        EXPECT_EQ(read_text(path), c.expected) << c.format;
    }
}

TEST(DelimitedWriter, HeaderNamesAreQuotedLikeCells) {
    TempDir dir;
    // Three names that need quotes for different reasons: a separator, being empty, and a quote,
    // which is doubled, so q" comes out as "q""".
    StringTable table = table_of({{"a,b", {"1"}}, {"", {"2"}}, {"q\"", {"3"}}});
    std::string path = dir.file("out.csv");
    ASSERT_TRUE(write_result(table, settings_for(path, "csv"), {}).has_value());
    EXPECT_EQ(read_text(path), "\"a,b\",\"\",\"q\"\"\"\n1,2,3\n");
}

TEST(DelimitedWriter, TxtTakesTheFirstInputFilesSeparator) {
    TempDir dir;
    StringTable table = table_of({{"A", {"x;y", "1"}}, {"B", {kMissing, "2"}}});
    std::string semi = dir.write("first.csv", "A;B\n1;2\n");
    std::string comma = dir.write("second.csv", "A,B\n1,2\n");
    std::string path = dir.file("out.txt");
    // The two inputs disagree on the separator, and the first one, with the semicolon, decides. So
    // x;y needs quotes, and the missing cell after it leaves a bare semicolon at the end of the
    // line.
    ASSERT_TRUE(write_result(table, settings_for(path, "txt"), {config_of(semi), config_of(comma)}).has_value());
    EXPECT_EQ(read_text(path), "A;B\n\"x;y\";\n1;2\n");
    // With no input to take a separator from, txt falls back to the tab, and x;y no longer needs
    // quotes.
    ASSERT_TRUE(write_result(table, settings_for(path, "txt"), {}).has_value());
    EXPECT_EQ(read_text(path), "A\tB\nx;y\t\n1\t2\n");
}

TEST(DelimitedWriter, TableWithoutColumns) {
    TempDir dir;
    std::string path = dir.file("out.csv");
    ASSERT_TRUE(write_result(StringTable(), settings_for(path, "csv", true), {}).has_value());
    // A header of no names still ends its line. Without the header nothing is written, yet the
    // file exists and has replaced the one-line file from before.
    EXPECT_EQ(read_text(path), "\n");
    ASSERT_TRUE(write_result(StringTable(), settings_for(path, "csv", false), {}).has_value());
    EXPECT_EQ(read_text(path), "");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.csv"}));
}

TEST(ResultWriter, UnknownFormatTouchesNoFile) {
    TempDir dir;
    std::string path = dir.write("out.csv", "old");
    // Format names are matched by case, so "CSV" is refused although "csv" is known.
    for (const char* format : {"CSV", "pdf", ""}) {
        EXPECT_EQ(failure_of(write_result(table_of(kSample), settings_for(path, format), {})),
                  std::string("Unknown output format: ") + format);
        EXPECT_EQ(read_text(path), "old");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.csv"}));
    }
}

TEST(ResultWriter, FailuresLeaveTheOldFileAndNoTemporary) {
    TempDir dir;
    std::string path = dir.write("out.csv", "old");
    std::string missing_folder = dir.file("no/such/out.csv");
    // The same operating system error gets a different opening from each writer: csv fails on
    // creating its file, xlsx on saving the workbook.
    EXPECT_EQ(failure_of(write_result(table_of(kSample), settings_for(missing_folder, "csv"), {})),
              "Could not create file: No such file or directory (os error 2)");
    EXPECT_EQ(failure_of(write_result(table_of(kSample), settings_for(missing_folder, "xlsx"), {})),
              "Failed to save XLSX: No such file or directory (os error 2)");

    // A write that runs out of room part way.
    std::string long_text(1000, 'x');
    // 1,000 cells of 1,000 characters, each with a line end, make about 1,001,000 bytes against a
    // limit of 65,536.
    Texts many(1000, long_text);
    StringTable big = table_of({{"A", many}});
    auto written = write_under_64_kib_limit(big, settings_for(path, "csv"));
    EXPECT_EQ(failure_of(written), "Failed to write: File too large (os error 27)");
    EXPECT_EQ(read_text(path), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.csv"}));

    // The target is a folder: the final rename fails and the temporary file goes away.
    std::filesystem::create_directory(dir.file("folder"));
    std::filesystem::create_directory(dir.file("folder/inside"));
    EXPECT_FALSE(write_result(table_of(kSample), settings_for(dir.file("folder"), "csv"), {}).has_value());
    // The failed rename leaves the folder in place, and out.csv from the earlier steps is still
    // its only neighbour.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder", "out.csv"}));
}

TEST(XlsxWriter, FailureWhenTheWorkbookIsWrittenOutLeavesTheOldFile) {
    // The cells are accepted; the file itself is written when the workbook is closed, and that
    // runs out of room.
    TempDir dir;
    std::string path = dir.write("out.xlsx", "old");
    // Text that does not compress, so that the packed workbook is larger than the limit too.
    Texts many;
    // A fixed seed gives the same text on each run. The unsigned arithmetic wraps at 2^32, which
    // is well defined.
    std::uint32_t state = 7;
    for (int i = 0; i < 3000; ++i) {
        std::string text(100, ' ');
        for (char& c : text) {
            state = state * 1103515245u + 12345u;
            // Takes the upper half of the state, since the low bits of such a generator repeat
            // quickly. The result lies between '!' (33) and 'z' (122): the first state is
            // 3429651764, its upper half 52332, the remainder 42, so the first character is 'K'.
            // With 90 possible characters the 300,000 drawn need over 240,000 bytes even when
            // packed ideally.
            c = static_cast<char>('!' + (state >> 16) % 90);
        }
        many.push_back(text);
    }
    StringTable big = table_of({{"A", many}});
    auto written = write_under_64_kib_limit(big, settings_for(path, "xlsx"));
    ASSERT_FALSE(written.has_value()) << "a workbook larger than the limit was reported as written";
    EXPECT_TRUE(written.error().starts_with("Failed to save XLSX: ")) << written.error();
    EXPECT_EQ(read_text(path), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.xlsx"}));
}

TEST(ResultWriter, ReplacesAnExistingFileOnSuccess) {
    TempDir dir;
    // The old text is longer than the new one, so a write over it in place without truncation
    // would leave a tail behind.
    std::string path = dir.write("out.tsv", "old content that is longer than the new one");
    ASSERT_TRUE(write_result(table_of({{"A", {"1"}}}), settings_for(path, "tsv"), {}).has_value());
    EXPECT_EQ(read_text(path), "A\n1\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.tsv"}));
    // A file moved into place brings its own permissions along, so the owner's read permission is
    // checked on the final file.
    auto mode = std::filesystem::status(path).permissions();
    EXPECT_NE(mode & std::filesystem::perms::owner_read, std::filesystem::perms::none);
}

TEST(XlsxWriter, IndependentReaderSeesTextCellsOnlyWhereTextIs) {
    TempDir dir;
    std::string path = dir.file("out.xlsx");
    auto written = write_result(table_of(kSample), settings_for(path, "xlsx"), {});
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(*written, path);
    // Each cell is seen as row, column, value and type, counted from 1 with the header in row 1.
    // Neither the empty nor the missing cells appear: there is no [4,1], [5,1] or [6,2]. Type "s"
    // on 00123 shows that it stays text and keeps its zeros. XLSX reads _x000D_ as an escaped
    // carriage return, so the literal text must be escaped to survive.
    Json seen = read_with_openpyxl(path);
    EXPECT_EQ(seen["sheets"], Json::array({"Sheet1"}));
    EXPECT_EQ(seen["cells"], Json::parse(R"([
        [1,1,"Name","s"],[1,2,"Note","s"],
        [2,1,"a, b","s"],[2,2,"line\nbreak","s"],
        [3,1,"She said \"hi\"","s"],[3,2,"cr\rhere","s"],
        [4,2,"tab\there","s"],
        [5,2,"semi;colon","s"],
        [6,1," pad ","s"],
        [7,1,"00123","s"],[7,2,"lit_x000D_al","s"]])"));
    EXPECT_EQ(seen["styled"], false);
    EXPECT_TRUE(seen["frozen"].is_null());
    EXPECT_TRUE(seen["filter"].is_null());

    // Without a header the data starts in row 1, and a missing cell shifts nothing: the 2 stays at
    // row 2, column 2.
    ASSERT_TRUE(write_result(table_of({{"A", {"1", kMissing}}, {"B", {kMissing, "2"}}}),
                             settings_for(path, "xlsx", false), {}).has_value());
    EXPECT_EQ(read_with_openpyxl(path)["cells"], Json::parse(R"([[1,1,"1","s"],[2,2,"2","s"]])"));

    // A workbook needs at least one sheet, so a table without columns still gives Sheet1.
    ASSERT_TRUE(write_result(StringTable(), settings_for(path, "xlsx"), {}).has_value());
    Json empty = read_with_openpyxl(path);
    EXPECT_EQ(empty["sheets"], Json::array({"Sheet1"}));
    EXPECT_EQ(empty["cells"], Json::array());
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.xlsx"}));
}

TEST(XlsxWriter, OwnReaderLoadsBackEveryCell) {
    TempDir dir;
    std::string path = dir.file("out.xlsx");
    ASSERT_TRUE(write_result(table_of(kSample), settings_for(path, "xlsx"), {}).has_value());
    auto loaded = load(config_of(path));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // Loading reads an empty cell as missing, as it does for every input.
    TableSpec expected = kSample;
    // The third Name, the one cell of kSample that is empty text rather than missing.
    expected[0].second[2] = kMissing;
    EXPECT_EQ(spec_of(*loaded), expected);
}

TEST(XlsxWriter, LimitsFailBeforeAnyFileIsWritten) {
    TempDir dir;
    std::string path = dir.write("out.xlsx", "old");
    const std::string too_wide = " the result has 16,385 columns, more than the 16,384 columns an XLSX sheet holds. "
                                 "Save as CSV instead, or leave columns out.";

    // 1,048,575 data rows fit under a header; one more does not.
    StringTable rows = table_of({{"A", Texts(1048576, kMissing)}});
    EXPECT_EQ(failure_of(write_result(rows, settings_for(path, "xlsx", true), {})),
              "Cell write error: the result has 1,048,577 rows with the header, more than the 1,048,576 rows an XLSX "
              "sheet holds. Save as CSV instead, or turn on \"Continue on new sheets\" to split the rows over several "
              "sheets.");
    EXPECT_EQ(read_text(path), "old");

    std::vector<Column> wide(16385);
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i].name = "c" + std::to_string(i);
    StringTable header_only = *StringTable::make(wide, {});
    EXPECT_EQ(failure_of(write_result(header_only, settings_for(path, "xlsx", true), {})),
              "Header write error:" + too_wide);
    // The same width, now with one cell per column and no header, so the limit is met while
    // writing cells and the message opens differently.
    for (Column& column : wide) column.cells.push_back(Cell());
    StringTable wide_rows = *StringTable::make(wide, {});
    EXPECT_EQ(failure_of(write_result(wide_rows, settings_for(path, "xlsx", false), {})), "Cell write error:" + too_wide);

    // 32,767 characters fit (counted as characters, not bytes); one more does not. The message
    // names the column and the first data row, in row order, that holds too long a text.
    std::string fits;
    // In UTF-8 this letter takes two bytes, so the text has 65,534 bytes but 32,767 characters.
    for (int i = 0; i < 32767; ++i) fits += "é";
    ASSERT_TRUE(write_result(table_of({{"A", {fits}}}), settings_for(dir.file("fits.xlsx"), "xlsx"), {}).has_value());
    const std::string long_text(32768, 'x');
    // Column A holds the long text at row 3 and Notes at row 2. Going row by row meets Notes
    // first; going column by column would name A.
    EXPECT_EQ(failure_of(write_result(table_of({{"A", {"a", "b", long_text}}, {"Notes", {"a", long_text, "c"}}}),
                                      settings_for(path, "xlsx"), {})),
              "Cell write error: the cell in column \"Notes\" at data row 2 has 32,768 characters, more than the "
              "32,767 an XLSX cell holds. Save as CSV instead.");
    // A column name has the same limit as a cell, even with no rows below it, and the message cuts
    // the name to 60 characters.
    EXPECT_EQ(failure_of(write_result(table_of({{long_text, {}}}), settings_for(path, "xlsx"), {})),
              "Header write error: the name of column \"" + std::string(60, 'x') +
                  "…\" has 32,768 characters, more than the 32,767 an XLSX cell holds. Save as CSV instead.");
    EXPECT_EQ(read_text(path), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fits.xlsx", "out.xlsx"}));
}

}  // namespace
}  // namespace colvane
