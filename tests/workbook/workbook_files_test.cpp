// The same logical sheet written by three libraries and by LibreOffice, in all three formats,
// read through one suite; then the probe, loading and the command runner on the fixtures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "dataframe/load.h"
#include "parse/probe.h"
#include "parse/workbook/workbook.h"
#include "parse/workbook/workbook_branch.h"
#include "recording_sink.h"

namespace colvane {
namespace {

using Table = std::vector<std::vector<std::string>>;

// Joins the name onto the COLVANE_FIXTURES directory without checking that the file exists, so the
// tests of missing files can use it too.
std::string fixture(const std::string& name) { return std::string(COLVANE_FIXTURES) + "/workbooks/" + name; }

// Copies the cells into owned strings, so that a sheet compares with == against a nested literal.
// Row widths are kept: a row one cell short is a mismatch, even if the absent cell would have been
// empty.
Table to_table(const Rows& rows) {
    Table out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto r = rows.row(i);
        out.emplace_back(r.begin(), r.end());
    }
    return out;
}

// Row 0 is the header and six data rows follow, one of them wholly empty. The tests below index
// into these rows by position, so adding or moving one means changing their numbers.
// 100000000000000000000 does not fit in 64 bits and 0.0000001 must come out without an exponent,
// which pins how numbers become text.
const Table kPeople = {
    {"Name", "Amount", "Flag", "Note"},
    {"Alice", "12", "true", "  spaced  "},
    {"Bob", "12.5", "false", ""},
    {"", "", "", ""},
    {"Zo\xC3\xAB", "-0.1", "", "two\nlines"},
    {"Big", "100000000000000000000", "", "#ERR:NA"},
    {"Tiny", "0.0000001", "true", "x_y"},
};

// LibreOffice keeps the booleans it reads from XLSX as numbers 1 and 0 shown as TRUE and FALSE,
// and its ODS says so (value type float): those cells read as their numbers.
Table people_as_read(const std::string& file) {
    Table table = kPeople;
    if (file == "people_lo.ods") {
        // Rows 1, 2 and 6 are Alice, Bob and Tiny, the data rows whose Flag is filled in; the
        // empty flags read the same in every file.
        table[1][2] = "1";
        table[2][2] = "0";
        table[6][2] = "1";
    }
    return table;
}

// The parameter is a bare file name: it is passed to fixture() and is also the filename the probe
// must report.
class PeopleSheet : public ::testing::TestWithParam<const char*> {};

TEST_P(PeopleSheet, ReadsTheSameInEveryFormat) {
    auto reader = open_workbook(fixture(GetParam()));
    ASSERT_TRUE(reader.has_value()) << reader.error();
    // Names come in workbook order, and the indexes given to read_sheet_rows below are positions
    // in this list.
    EXPECT_EQ((*reader)->sheet_names(), (std::vector<std::string>{"People", "Hidden", "Empty"}));
    auto people = read_sheet_rows(**reader, 0);
    ASSERT_TRUE(people.has_value()) << people.error();
    EXPECT_EQ(to_table(*people), people_as_read(GetParam()));
    auto hidden = read_sheet_rows(**reader, 1);
    ASSERT_TRUE(hidden.has_value()) << hidden.error();
    EXPECT_EQ(to_table(*hidden), (Table{{"secret"}}));
    auto empty = read_sheet_rows(**reader, 2);
    ASSERT_TRUE(empty.has_value()) << empty.error();
    // A sheet with no cells is a successful read of zero rows, not an error.
    EXPECT_TRUE(empty->empty());
}

TEST_P(PeopleSheet, ProbeReportsTheFirstSheet) {
    std::string path = fixture(GetParam());
    // extension() keeps its dot, so substr(1) turns ".xlsx" into the "xlsx" that probe_workbook
    // takes and reports back as the format.
    std::string extension = std::filesystem::path(path).extension().string().substr(1);
    auto meta = probe_workbook(path, extension);
    ASSERT_TRUE(meta.has_value()) << meta.error();
    EXPECT_EQ(meta->path, path);
    EXPECT_EQ(meta->filename, GetParam());
    EXPECT_EQ(meta->format, extension);
    EXPECT_EQ(meta->sheets, (std::vector<std::string>{"People", "Hidden", "Empty"}));
    EXPECT_EQ(meta->columns, kPeople[0]);
    // The header is not counted but the empty row is: seven rows in kPeople give 6.
    EXPECT_EQ(meta->rowCount, 6u);
    Table expected = people_as_read(GetParam());
    // The preview stops at five data rows, table rows 1 to 5. Tiny, in row 6, is counted above but
    // not shown.
    EXPECT_EQ(meta->previewRows, Table(expected.begin() + 1, expected.begin() + 6));
}

TEST_P(PeopleSheet, LoadsAsTextColumns) {
    FileConfig config;
    config.path = fixture(GetParam());
    // Header rows count from zero, so the first row of the sheet supplies the column names.
    config.headerRow = 0;
    config.skipEmptyRows = true;
    // Columns are excluded by header name, and the remaining ones keep their order.
    config.excludedColumns = {"Flag"};
    auto table = load(config);
    ASSERT_TRUE(table.has_value()) << table.error();
    EXPECT_EQ(table->names(), (std::vector<std::string>{"Name", "Amount", "Note"}));
    ASSERT_EQ(table->height(), 5u);  // the empty row is dropped
    const Column* note = table->find("Note");
    ASSERT_NE(note, nullptr);
    // Cell indexes count the rows left after the empty one is dropped: Alice 0, Bob 1, Zoë 2, Big
    // 3, Tiny 4. Surrounding spaces are not trimmed.
    EXPECT_EQ(note->cells[0].text(), "  spaced  ");
    // Bob's Note is an empty string in the sheet and becomes a missing cell here.
    EXPECT_TRUE(note->cells[1].is_missing());
    EXPECT_EQ(note->cells[3].text(), "#ERR:NA");
    // The column holds text, so all 21 digits survive; a double or a 64-bit integer could not be
    // relied on to give them back.
    EXPECT_EQ(table->find("Amount")->cells[3].text(), "100000000000000000000");

    // The workbook has sheets 0 to 2, so 3 is the first index past the end. The message repeats
    // the zero-based index.
    config.sheetIndex = 3;
    auto beyond = load(config);
    ASSERT_FALSE(beyond.has_value());
    EXPECT_EQ(beyond.error(), "Sheet index 3 out of range");
}

INSTANTIATE_TEST_SUITE_P(Formats, PeopleSheet,
                         ::testing::Values("people.xlsx", "people.xls", "people.ods", "people_lo.xlsx",
                                           "people_lo.xls", "people_lo.ods"),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so the dot is replaced: people_lo.xlsx becomes
                             // people_lo_xlsx.
                             std::string name = info.param;
                             for (char& c : name) if (c == '.') c = '_';
                             return name;
                         });

// In the 1900 date system 45306 is 2024-01-15 and .75 of a day is 18:00. Cell 3 holds the same
// whole number as that date, so only its number format can decide that it is not one.
TEST(WorkbookFiles, DateFormattedCellsGiveTheirSerial) {
    for (const char* name : {"dates.xlsx", "dates.xls", "dates_lo.xls"}) {
        auto reader = open_workbook(fixture(name));
        ASSERT_TRUE(reader.has_value()) << reader.error();
        // The sink goes straight to read_sheet because the kind and the duration flag have to be
        // checked along with the text.
        testing::RecordingSink sink;
        ASSERT_TRUE((*reader)->read_sheet(0, sink).has_value()) << name;
        ASSERT_EQ(sink.cells.size(), 5u) << name;
        EXPECT_EQ(sink.cells[0].kind, CellKind::DateTimeSerial) << name;
        EXPECT_EQ(sink.cells[0].text, "45306.75") << name;
        EXPECT_EQ(sink.cells[1].kind, CellKind::DateTimeSerial) << name;
        EXPECT_EQ(sink.cells[1].text, "2") << name;
        EXPECT_EQ(sink.cells[2].kind, CellKind::DateTimeSerial) << name;
        // An elapsed time is still a serial in days, 1.5 being 36 hours; the flag is what tells it
        // from a date.
        EXPECT_TRUE(sink.cells[2].is_duration) << name;
        EXPECT_EQ(sink.cells[2].text, "1.5") << name;
        EXPECT_NE(sink.cells[3].kind, CellKind::DateTimeSerial) << name;  // only quoted letters
        EXPECT_EQ(sink.cells[3].text, "45306") << name;
        EXPECT_NE(sink.cells[4].kind, CellKind::DateTimeSerial) << name;
        EXPECT_EQ(sink.cells[4].text, "12") << name;
    }
}

TEST(WorkbookFiles, OdsFeatures) {
    auto reader = open_workbook(fixture("features.ods"));
    ASSERT_TRUE(reader.has_value()) << reader.error();
    auto rows = read_sheet_rows(**reader, 0);
    ASSERT_TRUE(rows.has_value()) << rows.error();
    // Dates and durations arrive as ISO 8601 text here, not as serials: PT36H30M00S is 36.5 hours.
    // Tabs, line breaks and runs of spaces stay within their cell. Shorter rows are filled with
    // empty strings to the sheet's width of five.
    EXPECT_EQ(to_table(*rows), (Table{
                                   {"2024-01-15T18:00:00", "PT36H30M00S", "0.25", "3.5", "a   b\tc\nd\nsecond"},
                                   {"merged", "", "7", "7", "7"},
                                   {"rep", "rep", "", "", ""},
                                   {"rep", "rep", "", "", ""},
                               }));
}

// The probe describes the first sheet even when it has no cells: it succeeds with no columns and
// does not move on to Data, though both names are listed.
TEST(WorkbookFiles, FirstSheetEmpty) {
    auto meta = probe_workbook(fixture("first_sheet_empty.xlsx"), "xlsx");
    ASSERT_TRUE(meta.has_value()) << meta.error();
    EXPECT_EQ(meta->sheets, (std::vector<std::string>{"Blank", "Data"}));
    EXPECT_TRUE(meta->columns.empty());
    EXPECT_TRUE(meta->previewRows.empty());
    EXPECT_EQ(meta->rowCount, 0u);
}

// A copy of a fixture under another name, removed at the end of the test.
class TempCopy {
public:
    TempCopy(const std::string& source, const std::string& name)
        : path_(testing::write_temp_file(name, testing::read_file(source))) {}
    // Runs on a failed ASSERT as well, since that returns from the test body and destroys its
    // locals.
    ~TempCopy() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(WorkbookFiles, ExtensionsNotInLowerCaseAreRecognisedByContent) {
    for (const char* name : {"people.xlsx", "people.xls", "people.ods"}) {
        std::string upper = name;
        // toupper is undefined for negative values, which a plain char may hold, hence the cast to
        // unsigned char.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        TempCopy copy(fixture(name), upper);
        auto meta = parse_file(copy.path());
        ASSERT_TRUE(meta.has_value()) << meta.error();
        EXPECT_EQ(meta->columns, kPeople[0]) << name;
    }
    // Content and extension disagree: the content decides.
    TempCopy ods_named_xlsx(fixture("people.ods"), "really_ods.XLSX");
    auto reader = open_workbook(ods_named_xlsx.path());
    ASSERT_TRUE(reader.has_value()) << reader.error();
    EXPECT_EQ((*reader)->format(), WorkbookFormat::Ods);

    // A script under a workbook's name has no content that can be recognised, so detection itself
    // fails and the message names no format.
    TempCopy text(fixture("make_workbooks.py"), "notes.Xlsx");
    auto meta = parse_file(text.path());
    ASSERT_FALSE(meta.has_value());
    EXPECT_EQ(meta.error(), "Could not open file: Cannot detect file format");
}

// The two entry points word a failed open differently: the probe says "Could not open file:",
// while the load quotes the path. What follows, the format's own description, has the same form in
// both.
TEST(WorkbookFiles, MessagesOfTheProbeAndTheLoad) {
    std::string missing = fixture("missing.xlsx");
    auto probe = probe_workbook(missing, "xlsx");
    ASSERT_FALSE(probe.has_value());
    EXPECT_EQ(probe.error(), "Could not open file: Xlsx error: No such file or directory (os error 2)");

    FileConfig config;
    config.path = fixture("missing.ods");
    auto loaded = load_workbook_rows(config, "ods");
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "Could not open '" + config.path + "': Ods error: No such file or directory (os error 2)");

    // A workbook file that is not what its extension says.
    TempCopy xlsx_as_xls(fixture("people.xlsx"), "wrong.xls");
    // The "xls" passed in picks the reader, so a zip container goes to the compound-file parser
    // and is refused there, without a switch to XLSX.
    auto wrong = probe_workbook(xlsx_as_xls.path(), "xls");
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error(), "Could not open file: Xls error: not a compound document");

    config.path = fixture("people.xlsx");
    // Index 1 is the sheet named Hidden. Its single row comes back as data, since
    // load_workbook_rows returns the rows without taking a header off them.
    config.sheetIndex = 1;
    auto second = load_workbook_rows(config, "xlsx");
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(to_table(*second), (Table{{"secret"}}));
}

TEST(WorkbookFiles, NoSheetsAndUnreadableSheets) {
    using testing::ZipEntry;
    // Links the r:id of the sheet in broken.xlsx below to its part. The target is relative to xl/,
    // so it leads to xl/worksheets/sheet1.xml.
    const std::string workbook_rels =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";
    auto none = testing::write_temp_file("none.xlsx", testing::make_zip({{"xl/workbook.xml", "<workbook><sheets/></workbook>"}}));
    auto probe = probe_workbook(none, "xlsx");
    ASSERT_FALSE(probe.has_value());
    EXPECT_EQ(probe.error(), "File contains no sheets.");
    FileConfig config;
    config.path = none;
    auto loaded = load_workbook_rows(config, "xlsx");
    ASSERT_FALSE(loaded.has_value());
    // The same file gives another message here: the load looks for one sheet, index 0 when the
    // config sets none, and reports that index rather than an empty workbook.
    EXPECT_EQ(loaded.error(), "Sheet index 0 out of range");
    std::filesystem::remove(none);

    // The sheet part ends inside an open row while the workbook part is complete, so the sheet's
    // name is known and can appear in the message.
    auto broken = testing::write_temp_file(
        "broken.xlsx", testing::make_zip({{"xl/workbook.xml", R"(<workbook><sheets><sheet name="S1" r:id="rId1"/></sheets></workbook>)"},
                                          {"xl/_rels/workbook.xml.rels", workbook_rels},
                                          {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>"}}));
    probe = probe_workbook(broken, "xlsx");
    ASSERT_FALSE(probe.has_value());
    EXPECT_EQ(probe.error(), "Could not read sheet 'S1': Xlsx error: sheet: no element found at line 1");
    config.path = broken;
    loaded = load_workbook_rows(config, "xlsx");
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "Could not read sheet 'S1': Xlsx error: sheet: no element found at line 1");
    std::filesystem::remove(broken);
}

TEST(WorkbookFiles, CommandRunnerParsesEachFormat) {
    // people_lo.ods would not match the expected text below, because its flags read as 1 and 0.
    for (const char* name : {"people_lo.xlsx", "people_lo.xls", "people.ods"}) {
        // The shell's single quotes keep the JSON's double quotes intact. The fixture path is
        // pasted in unescaped, so it must hold no single quote, double quote or backslash.
        std::string command = std::string(COLVANE_INVOKE) + " parse_file '{\"path\": \"" + fixture(name) + "\"}'";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[4096];
        while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
        ::pclose(pipe);
        std::string ext = std::filesystem::path(name).extension().string().substr(1);
        // Compared byte for byte, so key order, spacing and the final newline all count. Inside
        // the raw string \n is the two-character JSON escape; only the last "\n" is a real line
        // break.
        std::string expected = R"({"ok": {"path":")" + fixture(name) + R"(","filename":")" + name + R"(","format":")" + ext +
                               R"(","sheets":["People","Hidden","Empty"],"rowCount":6,"columns":["Name","Amount","Flag","Note"],)"
                               R"("previewRows":[["Alice","12","true","  spaced  "],["Bob","12.5","false",""],["","","",""],)"
                               R"(["Zoë","-0.1","","two\nlines"],["Big","100000000000000000000","","#ERR:NA"]]}})" "\n";
        EXPECT_EQ(output, expected) << name;
    }
}

}  // namespace
}  // namespace colvane
