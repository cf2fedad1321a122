/*
 * Checks how the XML of an ODS content.xml becomes table names and cells. Most tests put a few
 * tables into a complete document with content(), then ask for the names, through the light scan
 * and the full parse, or read one table by its zero-based index into a CellSink. A recording or
 * counting sink shows the cells as the reader passes them on; a SheetBuilder shows the grid that
 * results, and table_rows() turns that grid into plain strings. Failures come back as results, and
 * several tests compare the exact message, so a change of wording there breaks them.
 */
#include <gtest/gtest.h>

#include "parse/workbook/byte_source.h"
#include "parse/workbook/ods_content.h"
#include "parse/workbook/sheet_builder.h"
#include "recording_sink.h"

namespace colvane {
namespace {

using testing::RecordingSink;

// Puts the given tables where a spreadsheet's sheets belong, with the prefixes the tests use
// declared on the root. The closing tags follow the tables directly, so the last "</" in the text
// is the root's own end tag; the test of shortened documents relies on that to cut just before it.
std::string content(const std::string& tables) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0">
<office:body><office:spreadsheet>)" +
           tables + "</office:spreadsheet></office:body></office:document-content>";
}

// Reads the table at index through a SheetBuilder and copies the finished grid into strings. On
// failure it returns no rows and writes the message only if the caller passed error. An empty
// result therefore does not tell a failed read from a table without values; a test that cares has
// to pass error and look at it.
std::vector<std::vector<std::string>> table_rows(const std::string& xml, std::size_t index, std::string* error = nullptr) {
    SheetBuilder builder;
    auto read = read_ods_table(xml, index, builder);
    if (!read) {
        if (error) *error = read.error();
        return {};
    }
    SheetCells sheet = builder.finish();
    std::vector<std::vector<std::string>> out;
    for (std::size_t i = 0; i < sheet.height(); ++i) {
        auto r = sheet.row(i);
        out.emplace_back(r.begin(), r.end());
    }
    return out;
}

TEST(OdsContent, TableNamesInOrder) {
    // The table called "nested" sits inside a cell of "Second", so it is not a sheet and must not
    // appear in the list. The self-closing tables around it still count, in document order.
    auto names = read_ods_table_names(content(
        R"(<table:table table:name="First"/><table:table table:name="Second">
             <table:table-row><table:table-cell><table:table table:name="nested"/></table:table-cell></table:table-row>
           </table:table><table:table table:name="Third"/>)"));
    ASSERT_TRUE(names.has_value()) << names.error();
    EXPECT_EQ(*names, (std::vector<std::string>{"First", "Second", "Third"}));
}

TEST(OdsContent, LightNameScanAgreesWithTheFullParse) {
    // Each document: the light scan's answer (nullopt: it leaves the document to the full parse);
    // read_ods_table_names must answer the full parse's names either way.
    using Names = std::optional<std::vector<std::string>>;
    struct Case {
        std::string tables;
        Names light;
    };
    // The first five documents are within the light scan's reach. They cover an entity, either
    // kind of quote, a prefix the root never declares, a ">" inside an attribute value, and a
    // table without a name, which yields "". In an attribute, a tab and a CRLF each become one
    // space, so "line\tends\r\nhere" reads as "line ends here". Elements such as table:tables only
    // look like a table and are not counted. A comment, a character reference or a CDATA section
    // makes the scan answer nullopt, since markup in them could be mistaken for real tables or
    // names left undecoded.
    for (const Case& c : std::vector<Case>{
             {R"(<table:table table:name="A &amp; B" table:style-name="x"/>)", Names({"A & B"})},
             {R"(<t:table t:style-name='s' t:name='single "quoted"'>)"
              R"(<t:table-row><t:table-cell table:formula="of:=[.A1]>0"/></t:table-row></t:table>)",
              Names({"single \"quoted\""})},
             {"<table:table\n  table:name=\"line\tends\r\nhere\"></table:table><table:table/>", Names({"line ends here", ""})},
             {R"(<table:table table:name="a"><table:table-row><table:table-cell><table:table table:name="inner">)"
              R"(</table:table></table:table-cell></table:table-row></table:table><table:table table:name="b"/>)",
              Names({"a", "b"})},
             {R"(<table:table-row/><table:tables/><table:table table:name="only"/>)", Names({"only"})},
             {R"(<!-- <table:table table:name="hidden"/> --><table:table table:name="shown"/>)", std::nullopt},
             {R"(<table:table table:name="&#x41;"/>)", std::nullopt},
             {R"(<table:table table:name="x"><text:p><![CDATA[</table:table>]]></text:p></table:table>)", std::nullopt},
         }) {
        const std::string xml = content(c.tables);
        EXPECT_EQ(scan_ods_table_names(xml), c.light) << c.tables;
        auto names = read_ods_table_names(xml);
        ASSERT_TRUE(names.has_value()) << names.error();
        // Where the light scan gave no answer, the loop only checks that the names can be read at
        // all; the check after it pins the names for one such document.
        if (c.light) {
            EXPECT_EQ(*names, *c.light) << c.tables;
        }
    }
    // The reference &#x41; is hexadecimal 41, decimal 65, which is the letter A. The full parse
    // has to decode it, because the light scan gave this document up.
    EXPECT_EQ(*read_ods_table_names(content(R"(<table:table table:name="&#x41;"/>)")), std::vector<std::string>{"A"});
}

TEST(OdsContent, ADocumentCutShortIsNotReadAsOneWithFewerTables) {
    const std::string whole = content(R"(<table:table table:name="a"/><table:table table:name="b"/>)");
    const std::size_t second = whole.find("<table:table table:name=\"b\"");
    // The cuts fall right before the second table, ten bytes into its start tag (after
    // "<table:tab"), and before the root's end tag. At the first cut one whole table is left, at
    // the last both are, yet neither may be answered: without the closing tags nobody can tell
    // whether more tables would have followed.
    for (std::size_t cut : {second, second + 10, whole.rfind("</")}) {
        const std::string part = whole.substr(0, cut);
        EXPECT_EQ(scan_ods_table_names(part), std::nullopt) << part;
        EXPECT_FALSE(read_ods_table_names(part).has_value()) << part;
    }
}

TEST(OdsContent, ValueTypesAndText) {
    RecordingSink sink;
    // Typed cells give the value from their attribute, not the displayed text: "3" rather than
    // "3.00". In the long string cell, text:s with a count of 3 gives three spaces and without a
    // count one, tab and line-break become characters, and paragraphs are joined by a newline, so
    // the empty one in the middle leaves two in a row. The annotation's text stays out. The raw
    // string needs its X delimiter because the formula of:=NA()" contains the very characters that
    // would end a plain one.
    auto read = read_ods_table(content(R"X(<table:table table:name="T"><table:table-row>
        <table:table-cell office:value-type="float" office:value="3"><text:p>3.00</text:p></table:table-cell>
        <table:table-cell office:value-type="percentage" office:value="0.25"><text:p>25%</text:p></table:table-cell>
        <table:table-cell office:value-type="currency" office:currency="EUR" office:value="-1.5"><text:p>-1,50 €</text:p></table:table-cell>
        <table:table-cell office:value-type="boolean" office:boolean-value="false"><text:p>FALSE</text:p></table:table-cell>
        <table:table-cell office:value-type="date" office:date-value="2024-01-15T18:00:00"><text:p>15.01.24</text:p></table:table-cell>
        <table:table-cell office:value-type="time" office:time-value="PT36H30M00S"><text:p>36:30</text:p></table:table-cell>
        <table:table-cell office:value-type="string"><text:p>a<text:s text:c="3"/>b<text:tab/>c<text:line-break/>d<text:span> e</text:span></text:p><text:p/><text:p>last<text:s/></text:p>
          <office:annotation><text:p>a comment</text:p></office:annotation></table:table-cell>
        <table:table-cell table:formula="of:=NA()" office:value-type="string" office:string-value="" calcext:value-type="error"><text:p>#N/A</text:p></table:table-cell>
        <table:table-cell office:value-type="string" office:string-value="attribute"/>
      </table:table-row></table:table>)X"),
                               0, sink);
    ASSERT_TRUE(read.has_value()) << read.error();
    // Only kind and text are compared here; the positions the sink recorded are left out. The
    // error cell shows that calcext:value-type wins over office:value-type, which says string.
    std::vector<std::pair<CellKind, std::string>> got;
    for (auto& c : sink.cells) got.emplace_back(c.kind, c.text);
    EXPECT_EQ(got, (std::vector<std::pair<CellKind, std::string>>{
                       {CellKind::Number, "3"},
                       {CellKind::Number, "0.25"},
                       {CellKind::Number, "-1.5"},
                       {CellKind::Boolean, "false"},
                       {CellKind::DateTimeText, "2024-01-15T18:00:00"},
                       {CellKind::DurationText, "PT36H30M00S"},
                       {CellKind::Text, "a   b\tc\nd e\n\nlast "},
                       {CellKind::Error, "#ERR:NA"},
                       {CellKind::Text, "attribute"},
                   }));
}

TEST(OdsContent, RepeatsExpandOnlyWhereThereAreValues) {
    // A billion declared empty cells and rows around a 2 x 3 block of values.
    auto rows = table_rows(content(R"(<table:table table:name="T">
        <table:table-row table:number-rows-repeated="2"><table:table-cell table:number-columns-repeated="1000000000"/></table:table-row>
        <table:table-row table:number-rows-repeated="2">
          <table:table-cell table:number-columns-repeated="2"/>
          <table:table-cell office:value-type="string" table:number-columns-repeated="2"><text:p>r</text:p></table:table-cell>
          <table:table-cell/>
          <table:table-cell office:value-type="float" office:value="1"/>
          <table:table-cell table:number-columns-repeated="1000000000"/>
        </table:table-row>
        <table:table-row table:number-rows-repeated="1000000000"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>
      </table:table>)"),
                           0);
    // Empty rows and columns before the first value and after the last are dropped, while the gap
    // inside the block stays as "". Two leading empty columns go, then r, r, the gap and 1 remain,
    // and the row's repeat count of 2 gives two such rows. The counts of a billion exceed the
    // sheet's limits but raise no error, as no value lies out there.
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"r", "r", "", "1"}, {"r", "r", "", "1"}}));
}

TEST(OdsContent, CoveredCellsAreEmptyAndOnlyTheWantedTableIsRead) {
    auto rows = table_rows(content(R"(<table:table table:name="A"><table:table-row><table:table-cell office:value-type="float" office:value="9"/></table:table-row></table:table>
      <table:table table:name="B"><table:table-row>
          <table:table-cell table:number-columns-spanned="2" office:value-type="string"><text:p>merged</text:p></table:table-cell>
          <table:covered-table-cell office:value-type="string"><text:p>hidden</text:p></table:covered-table-cell>
          <table:table-cell office:value-type="float" office:value="2"/>
        </table:table-row>
        <table:table-header-rows><table:table-row><table:table-cell office:value-type="float" office:value="3"/></table:table-row></table:table-header-rows>
      </table:table>)"),
                           1);
    // The covered cell loses its text but keeps its column, so the 2 lands in the third column and
    // not the second. The row inside table-header-rows counts like any other, and is filled up
    // with empty cells to the width of three.
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"merged", "", "2"}, {"3", "", ""}}));
}

TEST(OdsContent, ValuesBeyondTheLimitsAreRefused) {
    struct Case {
        const char* table;
        const char* error;
    };
    // The repeats are chosen to fill the sheet exactly: 1048576 empty rows put the next row one
    // past the last, and 16384 empty cells do the same for columns. The value after them is what
    // fails, not the empty run itself.
    const Case cases[] = {
        {R"(<table:table-row table:number-rows-repeated="1048576"/><table:table-row><table:table-cell office:value-type="float" office:value="1"/></table:table-row>)",
         "content.xml: a row lies beyond the sheet's last row"},
        {R"(<table:table-row><table:table-cell table:number-columns-repeated="16384"/><table:table-cell office:value-type="float" office:value="1"/></table:table-row>)",
         "content.xml: a cell lies beyond the sheet's last column"},
        {R"(<table:table-row><table:table-cell office:value-type="float" office:value="x"/></table:table-row>)",
         "content.xml: invalid number 'x'"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto rows = table_rows(content(std::string("<table:table table:name=\"T\">") + c.table + "</table:table>"), 0, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(rows.empty());
    }
}

TEST(OdsContent, RepeatsCostOneCellAndSpacesAreBounded) {
    // A million repeated rows of 16,384 repeated valued cells, from a few hundred bytes of XML.
    SheetBuilder builder;
    auto read = read_ods_table(content(R"(<table:table table:name="T"><table:table-row table:number-rows-repeated="1000000">
        <table:table-cell office:value-type="float" office:value="1" table:number-columns-repeated="16384"/>
        </table:table-row></table:table>)"), 0, builder);
    ASSERT_TRUE(read.has_value()) << read.error();
    // Written out, these would be 1,000,000 x 16,384, over 16 billion cells. The builder has to
    // keep the repeat as one stored cell with its extent and resolve it when a row is asked for,
    // which the look at the very last cell below confirms.
    EXPECT_EQ(builder.stored_cells(), 1u);
    SheetCells sheet = builder.finish();
    EXPECT_EQ(sheet.height(), 1000000u);
    EXPECT_EQ(sheet.width(), 16384u);
    EXPECT_EQ(sheet.row(999999)[16383], "1");

    // Runs of spaces may add up to the bound and not beyond it.
    auto spaces = [](std::size_t runs) {
        std::string p;
        for (std::size_t i = 0; i < runs; ++i) p += R"(<text:s text:c="65536"/>)";
        return R"(<table:table table:name="T"><table:table-row><table:table-cell office:value-type="string"><text:p>)" + p +
               "</text:p></table:table-cell></table:table-row></table:table>";
    };
    // With the bound of 67108864 bytes that the message names, 1024 runs of 65536 spaces fit
    // exactly and run 1025 is refused. The division must leave no remainder, or the size check
    // below would no longer meet the bound.
    const std::size_t fitting = kOdsMaxRepeatedSpaces / 65536;
    auto rows = table_rows(content(spaces(fitting)), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].size(), kOdsMaxRepeatedSpaces);
    std::string error;
    rows = table_rows(content(spaces(fitting + 1)), 0, &error);
    EXPECT_EQ(error, "content.xml: repeated spaces add up to more than 67108864 bytes");
    EXPECT_TRUE(rows.empty());
}

// The room for the cells is set aside before the scan (the store never grows by copying), and
// the shortest cells that hold values, however they are written, all fit in it.
TEST(OdsContent, TheRoomSetAsideHoldsEveryCell) {
    // Counts cells instead of storing them. A restart sets the count back, so a table scanned a
    // second time is not counted twice, while the announced room is kept. If the reader never
    // announces any, room stays 0 and the comparison below fails.
    struct Counting final : CellSink {
        Result<void> add(std::uint32_t, std::uint32_t, const WorkbookCell&, bool) override {
            ++cells;
            return {};
        }
        void restart() override { cells = 0; }
        void expect_at_most(std::uint64_t n) override { room = n; }
        std::uint64_t cells = 0;
        std::uint64_t room = 0;
    };
    for (const std::string shortest : {"<table-cell><p>0</p></table-cell>", "<table-cell office:value-type=\"float\" office:value=\"1\"/>",
                                       "<t:table-cell><t:p>0</t:p></t:table-cell>"}) {
        std::string rows;
        for (int r = 0; r < 30; ++r) {
            rows += "<table-row>";
            for (int c = 0; c < 30; ++c) rows += shortest;
            rows += "</table-row>";
        }
        const std::string xml = "<document-content xmlns:t=\"t\" xmlns:office=\"o\"><body><spreadsheet><table name=\"T\">" + rows +
                                "</table></spreadsheet></body></document-content>";
        Counting read, opened;
        MemorySource source(xml);
        ASSERT_TRUE(read_ods_table(source, 0, read));
        // The first read has used up the source, so it has to go back to the start before the pass
        // that reads names and table together. Both ways of reading must announce enough room for
        // the 30 x 30 = 900 cells.
        ASSERT_TRUE(source.rewind());
        auto opening = read_ods_names_and_table(source, 0, opened);
        ASSERT_TRUE(opening);
        for (const Counting* sink : {&read, &opened}) {
            EXPECT_EQ(sink->cells, 900u) << shortest;
            EXPECT_GE(sink->room, sink->cells) << shortest;
        }
    }
}

}  // namespace
}  // namespace colvane
