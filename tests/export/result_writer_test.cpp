#include "export/result_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dataframe/load.h"
#include "export/export_support.h"
#include "merge/test_tables.h"

namespace colvane {
namespace {

using namespace colvane::testing;

const TableSpec kSample{
    {"Name", {"a, b", "She said \"hi\"", "", kMissing, " pad ", "00123"}},
    {"Note", {"line\nbreak", "cr\rhere", "tab\there", "semi;colon", kMissing, "lit_x000D_al"}},
};

TEST(DelimitedWriter, QuotingRuleByFormat) {
    TempDir dir;
    StringTable table = table_of(kSample);
    struct Case {
        std::string format;
        bool header;
        std::string expected;
    };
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
    ASSERT_TRUE(write_result(table, settings_for(path, "txt"), {config_of(semi), config_of(comma)}).has_value());
    EXPECT_EQ(read_text(path), "A;B\n\"x;y\";\n1;2\n");
    ASSERT_TRUE(write_result(table, settings_for(path, "txt"), {}).has_value());
    EXPECT_EQ(read_text(path), "A\tB\nx;y\t\n1\t2\n");
}

TEST(DelimitedWriter, TableWithoutColumns) {
    TempDir dir;
    std::string path = dir.file("out.csv");
    ASSERT_TRUE(write_result(StringTable(), settings_for(path, "csv", true), {}).has_value());
    EXPECT_EQ(read_text(path), "\n");
    ASSERT_TRUE(write_result(StringTable(), settings_for(path, "csv", false), {}).has_value());
    EXPECT_EQ(read_text(path), "");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.csv"}));
}

TEST(ResultWriter, UnknownFormatTouchesNoFile) {
    TempDir dir;
    std::string path = dir.write("out.csv", "old");
    for (const char* format : {"CSV", "pdf", ""}) {
        EXPECT_EQ(write_result(table_of(kSample), settings_for(path, format), {}).error(),
                  std::string("Unknown output format: ") + format);
        EXPECT_EQ(read_text(path), "old");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.csv"}));
    }
}

TEST(ResultWriter, FailuresLeaveTheOldFileAndNoTemporary) {
    TempDir dir;
    std::string path = dir.write("out.csv", "old");
    std::string missing_folder = dir.file("no/such/out.csv");
    EXPECT_EQ(write_result(table_of(kSample), settings_for(missing_folder, "csv"), {}).error(),
              "Could not create file: No such file or directory (os error 2)");
    EXPECT_EQ(write_result(table_of(kSample), settings_for(missing_folder, "xlsx"), {}).error(),
              "Failed to save XLSX: No such file or directory (os error 2)");

    // A write that runs out of room part way: the process may not grow a file beyond 64 KiB.
    std::string long_text(1000, 'x');
    Texts many(1000, long_text);
    StringTable big = table_of({{"A", many}});
    Result<std::string> written;
    with_file_size_limit(64 * 1024, [&] { written = write_result(big, settings_for(path, "csv"), {}); });
    EXPECT_EQ(written.error(), "Failed to write: File too large (os error 27)");
    EXPECT_EQ(read_text(path), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.csv"}));

    // The target is a folder: the final rename fails and the temporary file goes away.
    std::filesystem::create_directory(dir.file("folder"));
    std::filesystem::create_directory(dir.file("folder/inside"));
    EXPECT_FALSE(write_result(table_of(kSample), settings_for(dir.file("folder"), "csv"), {}).has_value());
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder", "out.csv"}));
}

TEST(ResultWriter, ReplacesAnExistingFileOnSuccess) {
    TempDir dir;
    std::string path = dir.write("out.tsv", "old content that is longer than the new one");
    ASSERT_TRUE(write_result(table_of({{"A", {"1"}}}), settings_for(path, "tsv"), {}).has_value());
    EXPECT_EQ(read_text(path), "A\n1\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.tsv"}));
    auto mode = std::filesystem::status(path).permissions();
    EXPECT_NE(mode & std::filesystem::perms::owner_read, std::filesystem::perms::none);
}

TEST(XlsxWriter, IndependentReaderSeesTextCellsOnlyWhereTextIs) {
    TempDir dir;
    std::string path = dir.file("out.xlsx");
    auto written = write_result(table_of(kSample), settings_for(path, "xlsx"), {});
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(*written, path);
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

    ASSERT_TRUE(write_result(table_of({{"A", {"1", kMissing}}, {"B", {kMissing, "2"}}}),
                             settings_for(path, "xlsx", false), {}).has_value());
    EXPECT_EQ(read_with_openpyxl(path)["cells"], Json::parse(R"([[1,1,"1","s"],[2,2,"2","s"]])"));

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
    expected[0].second[2] = kMissing;
    EXPECT_EQ(spec_of(*loaded), expected);
}

TEST(XlsxWriter, LimitsFailBeforeAnyFileIsWritten) {
    TempDir dir;
    std::string path = dir.write("out.xlsx", "old");
    const std::string range = "Worksheet row or column index out of range.";
    const std::string length = "String exceeds Excel's limit of 32,767 characters.";

    // 1,048,575 data rows fit under a header; one more does not.
    StringTable rows = table_of({{"A", Texts(1048576, kMissing)}});
    EXPECT_EQ(write_result(rows, settings_for(path, "xlsx", true), {}).error(), "Cell write error: " + range);
    EXPECT_EQ(read_text(path), "old");

    std::vector<Column> wide(16385);
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i].name = "c" + std::to_string(i);
    StringTable header_only = *StringTable::make(wide, {});
    EXPECT_EQ(write_result(header_only, settings_for(path, "xlsx", true), {}).error(), "Header write error: " + range);
    for (Column& column : wide) column.cells.push_back(Cell());
    StringTable wide_rows = *StringTable::make(wide, {});
    EXPECT_EQ(write_result(wide_rows, settings_for(path, "xlsx", false), {}).error(), "Cell write error: " + range);

    // 32,767 characters fit (counted as characters, not bytes); one more does not.
    std::string fits;
    for (int i = 0; i < 32767; ++i) fits += "é";
    ASSERT_TRUE(write_result(table_of({{"A", {fits}}}), settings_for(dir.file("fits.xlsx"), "xlsx"), {}).has_value());
    EXPECT_EQ(write_result(table_of({{"A", {std::string(32768, 'x')}}}), settings_for(path, "xlsx"), {}).error(),
              "Cell write error: " + length);
    EXPECT_EQ(write_result(table_of({{std::string(32768, 'x'), {}}}), settings_for(path, "xlsx"), {}).error(),
              "Header write error: " + length);
    EXPECT_EQ(read_text(path), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fits.xlsx", "out.xlsx"}));
}

}  // namespace
}  // namespace colvane
