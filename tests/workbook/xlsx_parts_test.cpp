/*
 * Feeds small XML literals to the readers of xlsx parts and compares the relationships, sheet
 * names, strings, format classes and cells they give, down to the exact wording of failures. Sheet
 * tests pass shared strings and format classes in separately, since cells refer to both by index,
 * and then look at what a RecordingSink collected. The last tests skip the XML and drive
 * SheetBuilder by hand: cells are added in any order, finish() turns them into SheetCells, and
 * rows are read from that. XML references count rows from 1, while the sink and the builder count
 * rows and columns from 0.
 */
#include <gtest/gtest.h>

#include "parse/workbook/sheet_builder.h"
#include "parse/workbook/xlsx_parts.h"
#include "recording_sink.h"

namespace colvane {
namespace {

using testing::RecordingSink;

// Sets only the kind and the number and leaves the text untouched, so the strings that the builder
// tests read back, such as "1.5" or "2", have to be produced from the double.
WorkbookCell number_cell(double value) {
    WorkbookCell cell;
    cell.kind = CellKind::Number;
    cell.number = value;
    return cell;
}

// An attribute without the closing '>', so that a caller can put it into its root tag and still
// add more attributes after it, as the workbook and shared string tests do.
constexpr const char* kMain = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

std::string worksheet(const std::string& sheet_data) {
    return std::string("<worksheet ") + kMain + "><dimension ref=\"A1:Z999\"/><sheetData>" + sheet_data +
           "</sheetData></worksheet>";
}

TEST(XlsxRelationships, TargetsRelativeAndAbsolute) {
    // The relationships of a part lie in a _rels folder beside it, under the part's file name plus
    // ".rels". The empty source stands for the package itself, whose relationships are at the
    // root.
    EXPECT_EQ(relationships_path("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(relationships_path(""), "_rels/.rels");
    // A relative target starts from the folder of the source part: "xl/" plus
    // "worksheets/sheet1.xml". A leading slash starts from the package root instead and is dropped
    // from the result. In the third case ".." cancels "xl" and "." adds nothing, which leaves
    // "other/s.xml".
    EXPECT_EQ(resolve_target("xl/workbook.xml", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(resolve_target("xl/workbook.xml", "/xl/worksheets/sheet2.xml"), "xl/worksheets/sheet2.xml");
    EXPECT_EQ(resolve_target("xl/workbook.xml", "../other/./s.xml"), "other/s.xml");
    EXPECT_EQ(resolve_target("", "xl/workbook.xml"), "xl/workbook.xml");

    auto rels = read_relationships(
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
             <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
             <Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="/xl/sharedStrings.xml"/>
             <Relationship Id="rId3" Type="http://x/hyperlink" Target="https://example.com" TargetMode="External"/>
           </Relationships>)",
        "xl/workbook.xml");
    ASSERT_TRUE(rels.has_value()) << rels.error();
    // Three relationships go in and two come out: the one with TargetMode="External" names nothing
    // inside the package and is left out. An ASSERT is needed here because the next line indexes
    // the vector.
    ASSERT_EQ(rels->size(), 2u);
    EXPECT_EQ((*rels)[0].target, "xl/worksheets/sheet1.xml");
    // The lookup takes the short name that ends the Type URI, not the whole URI. A type that is
    // not present gives a null pointer rather than an error, so callers have to check it.
    const Relationship* strings = find_relationship_of_type(*rels, "sharedStrings");
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->target, "xl/sharedStrings.xml");
    EXPECT_EQ(find_relationship_of_type(*rels, "styles"), nullptr);
}

TEST(XlsxWorkbook, SheetsInOrderHiddenIncluded) {
    auto sheets = read_workbook_sheets(
        std::string("<workbook ") + kMain +
        R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>
             <sheet name="B" sheetId="2" r:id="rId2"/>
             <sheet name="A" sheetId="1" state="hidden" r:id="rId1"/>
             <sheet name="V" sheetId="3" state="veryHidden" r:id="rId3"/>
           </sheets><definedNames><definedName name="x">A!$A$1</definedName></definedNames></workbook>)");
    ASSERT_TRUE(sheets.has_value()) << sheets.error();
    // The definedName after the sheets also has a name attribute, yet must not be counted as a
    // fourth sheet.
    ASSERT_EQ(sheets->size(), 3u);
    // The order is that of the elements, B, A, V. Sorting by sheetId (2, 1, 3) or by relationship
    // id would put A first.
    EXPECT_EQ((*sheets)[0].name, "B");
    EXPECT_EQ((*sheets)[0].relationship_id, "rId2");
    EXPECT_EQ((*sheets)[1].name, "A");
    EXPECT_EQ((*sheets)[2].name, "V");
}

TEST(XlsxSharedStrings, RichRunsPhoneticRunsAndEscapes) {
    auto strings = read_shared_strings(std::string("<sst ") + kMain + R"( count="4000000000" uniqueCount="4000000000">
        <si><t>plain</t></si>
        <si><r><rPr><b/></rPr><t xml:space="preserve">rich </t></r><r><t>runs</t></r><rPh sb="0" eb="1"><t>PHONETIC</t></rPh></si>
        <si><t>a_x000D_b_x005F_x000D_c_xZZZZ_</t></si>
        <si><t/></si>
        <si><t>caf&#233; &amp; &lt;tags&gt;</t></si>
      </sst>)");
    ASSERT_TRUE(strings.has_value()) << strings.error();
    ASSERT_EQ(strings->strings.size(), 5u);  // the declared four billion are not believed
    EXPECT_EQ(strings->strings[0], "plain");
    // The two runs are joined with the trailing space of the first one kept, while the <t> inside
    // <rPh> is skipped although it has the same element name as real text.
    EXPECT_EQ(strings->strings[1], "rich runs");
    // _x000D_ decodes to a carriage return. _x005F_ decodes to an underscore, which together with
    // the following "x000D_" spells "_x000D_"; that result is not decoded a second time. _xZZZZ_
    // has no hex digits and stays as written.
    EXPECT_EQ(strings->strings[2], "a\rb_x000D_c_xZZZZ_");
    // An item without text still takes its place in the list. Cells refer to strings by position,
    // so dropping it would shift each later index by one.
    EXPECT_EQ(strings->strings[3], "");
    EXPECT_EQ(strings->strings[4], "caf\xC3\xA9 & <tags>");
}

TEST(XlsxStyles, CellFormatsByIndex) {
    auto formats = read_cell_formats(std::string("<styleSheet ") + kMain + R"(>
        <numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy\-mm\-dd"/><numFmt numFmtId="165" formatCode="&quot;h&quot;0.00"/></numFmts>
        <cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>
        <cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="46"/><xf numFmtId="22"/></cellXfs>
      </styleSheet>)");
    ASSERT_TRUE(formats.has_value()) << formats.error();
    // One class per <xf> of cellXfs, in order; the <xf> in cellStyleXfs must not be counted, or
    // the indices would be off by one. Ids 164 and 165 get their class from the format codes: the
    // h in the second is quoted text, not hours, so it is Plain. Ids 46 and 22 have no numFmt
    // entry here and are classed by the number alone.
    EXPECT_EQ(*formats, (std::vector<NumberFormatClass>{NumberFormatClass::Plain, NumberFormatClass::DateTime,
                                                         NumberFormatClass::Plain, NumberFormatClass::Duration,
                                                         NumberFormatClass::DateTime}));
}

// The list holds string views, so each text is copied into the arena that travels in the same
// object. Views of the parameter would dangle as soon as the function returns.
SharedStrings strings_of(std::vector<std::string> texts) {
    SharedStrings strings;
    for (const std::string& t : texts) strings.strings.push_back(strings.arena.copy(t));
    return strings;
}

TEST(XlsxSheet, CellTypesAndKinds) {
    SharedStrings strings = strings_of({"shared"});
    // The s attribute of a cell is an index into this list: s="1" picks DateTime and s="2" picks
    // Duration.
    std::vector<NumberFormatClass> formats{NumberFormatClass::Plain, NumberFormatClass::DateTime,
                                           NumberFormatClass::Duration};
    RecordingSink sink;
    auto read = read_xlsx_sheet(worksheet(R"(
        <row r="2">
          <c r="A2" t="s"><v>0</v></c>
          <c r="B2"><v>12.0</v></c>
          <c r="C2" s="1"><v>45306.75</v></c>
          <c r="D2" s="2"><v>1.5</v></c>
          <c r="E2" t="b"><v>1</v></c>
          <c r="F2" t="e"><f>NA()</f><v>#N/A</v></c>
          <c r="G2" t="str"><f>"a"&amp;"b"</f><v>ab</v></c>
          <c r="H2" t="inlineStr"><is><r><t>in</t></r><r><t>line</t></r><rPh><t>x</t></rPh></is></c>
          <c r="I2" t="d"><v>2024-01-15T18:00:00</v></c>
          <c r="J2" s="1"/>
          <c r="K2" t="s"/>
          <c r="L2" t="e"><v>#SPILL!</v></c>
          <c r="M2"><v>1E-7</v></c>
        </row>)"),
                                strings, formats, sink);
    ASSERT_TRUE(read.has_value()) << read.error();
    // Columns count from 0, so A is 0 and M is 12. The row is not listed because the cells share
    // row 2, which is reported as 1.
    struct Expected {
        std::uint32_t column;
        CellKind kind;
        const char* text;
    };
    // Thirteen cells go in and eleven are expected: J2 has only a style and K2 only a type, so
    // columns 9 and 10 are missing. Numbers are rewritten in plain decimal, "12.0" as "12" and
    // "1E-7" as "0.0000001". The error #N/A becomes "#ERR:NA", but #SPILL! is passed on as
    // ordinary text.
    const Expected expected[] = {
        {0, CellKind::Text, "shared"},         {1, CellKind::Number, "12"},
        {2, CellKind::DateTimeSerial, "45306.75"}, {3, CellKind::DateTimeSerial, "1.5"},
        {4, CellKind::Boolean, "true"},        {5, CellKind::Error, "#ERR:NA"},
        {6, CellKind::Text, "ab"},             {7, CellKind::Text, "inline"},
        {8, CellKind::DateTimeText, "2024-01-15T18:00:00"}, {11, CellKind::Text, "#SPILL!"},
        {12, CellKind::Number, "0.0000001"},
    };
    ASSERT_EQ(sink.cells.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(sink.cells[i].row, 1u);
        EXPECT_EQ(sink.cells[i].column, expected[i].column) << i;
        EXPECT_EQ(sink.cells[i].kind, expected[i].kind) << i;
        EXPECT_EQ(sink.cells[i].text, expected[i].text) << i;
    }
    // Dates and durations share the kind DateTimeSerial, so this flag is what separates D2 (style
    // 2) from C2 (style 1).
    EXPECT_TRUE(sink.cells[3].is_duration);
    EXPECT_FALSE(sink.cells[2].is_duration);
}

TEST(XlsxSheet, RowsAndCellsWithoutReferencesFollowThePreviousOnes) {
    SharedStrings strings;
    RecordingSink sink;
    auto read = read_xlsx_sheet(worksheet(R"(
        <row><c><v>1</v></c><c><v>2</v></c></row>
        <row r="4"><c r="C4"><v>3</v></c><c><v>4</v></c></row>
        <row><c><v>5</v></c></row>)"),
                                strings, {}, sink);
    ASSERT_TRUE(read.has_value()) << read.error();
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> got;
    for (auto& c : sink.cells) got.emplace_back(c.row, c.column, c.text);
    // A row without r is one past the previous row: 0 at the start, and 4 after r="4", which is
    // index 3. A cell without r is one past the previous cell, so the one after C4 lands in column
    // 3, and the count starts again at 0 in each row.
    EXPECT_EQ(got, (std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>>{
                       {0, 0, "1"}, {0, 1, "2"}, {3, 2, "3"}, {3, 3, "4"}, {4, 0, "5"}}));
}

TEST(XlsxSheet, CellReferencesAtTheEdgesOfTheSheet) {
    // A null error means that the cell must be read and its position compared; otherwise row and
    // column are unused.
    struct Case {
        const char* reference;
        std::uint32_t row, column;  // from 0; the row of <row r="5"> when the reference has none
        const char* error;
    };
    // Letters are digits in base 26 with A as 1, less one at the end: AB is 26 + 2 - 1 = 27, ZZ is
    // 26 * 26 + 26 - 1 = 701, and XFD is 24 * 676 + 6 * 26 + 4 - 1 = 16383, the last column. Lower
    // case and leading zeros are accepted, so A00000001 is row 1 despite its length. Row 0,
    // missing letters and trailing characters are invalid, which is worded differently from being
    // beyond the limits.
    const Case cases[] = {
        {"A1", 0, 0, nullptr},
        {"XFD1048576", 1048575, 16383, nullptr},
        {"ZZ10", 9, 701, nullptr},
        {"AB012", 11, 27, nullptr},
        {"b7", 6, 1, nullptr},
        {"C", 4, 2, nullptr},
        {"XFE5", 0, 0, "sheet: cell reference 'XFE5' is beyond the sheet's limits"},
        {"AAAA5", 0, 0, "sheet: cell reference 'AAAA5' is beyond the sheet's limits"},
        {"A1048577", 0, 0, "sheet: cell reference 'A1048577' is beyond the sheet's limits"},
        {"A00000001", 0, 0, nullptr},
        {"A0", 0, 0, "sheet: invalid cell reference 'A0'"},
        {"A5x", 0, 0, "sheet: invalid cell reference 'A5x'"},
        {"5", 0, 0, "sheet: invalid cell reference '5'"},
        {"", 0, 0, "sheet: invalid cell reference ''"},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        auto read = read_xlsx_sheet(worksheet(std::string(R"(<row r="5"><c r=")") + c.reference + R"("><v>1</v></c></row>)"),
                                    SharedStrings{}, {}, sink);
        if (c.error) {
            ASSERT_FALSE(read.has_value()) << c.reference;
            EXPECT_EQ(read.error(), c.error);
            continue;
        }
        ASSERT_TRUE(read.has_value()) << c.reference << ": " << read.error();
        ASSERT_EQ(sink.cells.size(), 1u) << c.reference;
        // The row in a cell's own reference wins over the enclosing <row r="5">: A1 is reported in
        // row 0. Only "C", which has no digits, falls back to the row element and gives 4.
        EXPECT_EQ(sink.cells[0].row, c.row) << c.reference;
        EXPECT_EQ(sink.cells[0].column, c.column) << c.reference;
    }
}

TEST(XlsxSheet, PrefixedElementNames) {
    SharedStrings strings;
    RecordingSink sink;
    // Written out in full because worksheet() makes an unprefixed root. Elements have to be
    // recognised by the name after the colon, down to the <x:t> of an inline string.
    auto read = read_xlsx_sheet(
        R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>
             <x:row r="1"><x:c r="B1" t="inlineStr"><x:is><x:t>hi</x:t></x:is></x:c></x:row>
           </x:sheetData></x:worksheet>)",
        strings, {}, sink);
    ASSERT_TRUE(read.has_value()) << read.error();
    ASSERT_EQ(sink.cells.size(), 1u);
    EXPECT_EQ(sink.cells[0].column, 1u);
    EXPECT_EQ(sink.cells[0].text, "hi");
}

TEST(XlsxSheet, FailuresNameTheCause) {
    SharedStrings strings = strings_of({"only"});
    struct Case {
        const char* sheet_data;
        const char* error;
    };
    // The string list has one entry, so index 1 is the first that is out of range. 4294967296 is
    // 2^32: cut to 32 bits it would become 0 and quietly select "only", so the range has to be
    // checked on the full value. In the last case the missing </c> is found by the XML parser,
    // whose message carries the line number.
    const Case cases[] = {
        {R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)", "sheet: cell reference 'XFE1' is beyond the sheet's limits"},
        {R"(<row r="1"><c r="A1048577"><v>1</v></c></row>)", "sheet: cell reference 'A1048577' is beyond the sheet's limits"},
        {R"(<row r="1048577"><c><v>1</v></c></row>)", "sheet: row 1048577 is beyond the sheet's limits"},
        {R"(<row r="1"><c r="1A"><v>1</v></c></row>)", "sheet: invalid cell reference '1A'"},
        {R"(<row r="1"><c t="s"><v>1</v></c></row>)", "sheet: shared string index 1 is out of range"},
        {R"(<row r="1"><c t="s"><v>4294967296</v></c></row>)", "sheet: shared string index 4294967296 is out of range"},
        {R"(<row r="1"><c><v>abc</v></c></row>)", "sheet: invalid number 'abc'"},
        {R"(<row r="1"><c t="q"><v>1</v></c></row>)", "sheet: unknown cell type 'q'"},
        {R"(<row r="1"><c><v>1</v></row>)", "sheet: mismatched tag at line 1"},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        auto read = read_xlsx_sheet(worksheet(c.sheet_data), strings, {}, sink);
        ASSERT_FALSE(read.has_value()) << c.sheet_data;
        EXPECT_EQ(read.error(), c.error);
    }
}

TEST(XlsxSheet, InvalidValuesAndCellsPastTheLastColumn) {
    SharedStrings strings = strings_of({"only"});
    struct Case {
        const char* sheet_data;
        const char* error;
    };
    // These values are malformed rather than too large, hence "invalid" and not "out of range" or
    // "beyond". The whole attribute must be a number, so even the trailing space in "2 " is
    // refused, and row 0 is invalid because rows count from 1.
    const Case cases[] = {
        {R"(<row r="0"><c><v>1</v></c></row>)", "sheet: invalid row number '0'"},
        {R"(<row r="x"><c><v>1</v></c></row>)", "sheet: invalid row number 'x'"},
        {R"(<row r="-3"><c><v>1</v></c></row>)", "sheet: invalid row number '-3'"},
        {R"(<row r="2 "><c><v>1</v></c></row>)", "sheet: invalid row number '2 '"},
        {R"(<row r="1"><c t="s"><v>x</v></c></row>)", "sheet: invalid shared string index 'x'"},
        {R"(<row r="1"><c t="s"><v>-1</v></c></row>)", "sheet: invalid shared string index '-1'"},
        {R"(<row r="1"><c t="s"><v>0.5</v></c></row>)", "sheet: invalid shared string index '0.5'"},
        {R"(<row r="1"><c t="b"><v>2</v></c></row>)", "sheet: invalid boolean '2'"},
        {R"(<row r="1"><c t="b"><v>yes</v></c></row>)", "sheet: invalid boolean 'yes'"},
        // XFD is the last column: a cell without a reference after it would be the 16385th.
        {R"(<row r="1"><c r="XFD1"><v>1</v></c><c><v>2</v></c></row>)", "sheet: a cell lies beyond the sheet's last column"},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        auto read = read_xlsx_sheet(worksheet(c.sheet_data), strings, {}, sink);
        ASSERT_FALSE(read.has_value()) << c.sheet_data;
        EXPECT_EQ(read.error(), c.error) << c.sheet_data;
    }
    // The accepted spellings of booleans, and the last column itself.
    RecordingSink sink;
    auto read = read_xlsx_sheet(worksheet(R"(<row r="1"><c t="b"><v>true</v></c><c t="b"><v>0</v></c>
                                               <c t="b"><v>false</v></c><c r="XFD1"><v>3</v></c></row>)"),
                                strings, {}, sink);
    ASSERT_TRUE(read.has_value()) << read.error();
    std::vector<std::pair<std::uint32_t, std::string>> got;
    for (const auto& cell : sink.cells) got.emplace_back(cell.column, cell.text);
    // The first three cells have no reference and take columns 0 to 2, then XFD1 jumps to 16383.
    // Booleans come out as words whichever way they were written, so "0" reads "false".
    EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, std::string>>{{0, "true"}, {1, "false"}, {2, "false"}, {16383, "3"}}));
}

TEST(XlsxSharedStrings, EscapesOfCharactersBeyondAscii) {
    auto strings = read_shared_strings(std::string("<sst ") + kMain + R"(>
        <si><t>caf_x00E9_</t></si>
        <si><t>_x20AC__x4E2D__xFFFD_</t></si>
        <si><r><t>run _x00C5_</t></r><r><t>_x00e5_ lower-case hex</t></r></si>
        <si><t>_x00E9 not closed, _x00G9_ not hex</t></si>
      </sst>)");
    ASSERT_TRUE(strings.has_value()) << strings.error();
    // Each escape owns both of its underscores, so neighbours meet in a double one, and each
    // becomes the UTF-8 of its code point: 00E9 gives C3 A9, 20AC gives E2 82 AC. Escapes are
    // decoded within runs before or as these are joined, with hex digits in either case. Without
    // the closing underscore, or with a G among the digits, the text is kept as it is.
    EXPECT_EQ(strings->strings, (std::vector<std::string_view>{"caf\xC3\xA9", "\xE2\x82\xAC\xE4\xB8\xAD\xEF\xBF\xBD",
                                                               "run \xC3\x85\xC3\xA5 lower-case hex",
                                                               "_x00E9 not closed, _x00G9_ not hex"}));
}

TEST(XlsxSheet, DocumentTypesAndEntitiesAreRefused) {
    SharedStrings strings;
    // Nested entities, an external document type and an external entity. The second refers to no
    // entity at all, so the declaration alone must be enough for the refusal.
    const char* documents[] = {
        R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;">]><worksheet><sheetData><row><c t="inlineStr"><is><t>&lol2;</t></is></c></row></sheetData></worksheet>)",
        R"(<?xml version="1.0"?><!DOCTYPE x SYSTEM "file:///etc/passwd"><worksheet/>)",
        R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/passwd">]><worksheet>&e;</worksheet>)",
    };
    for (const char* xml : documents) {
        RecordingSink sink;
        auto read = read_xlsx_sheet(xml, strings, {}, sink);
        ASSERT_FALSE(read.has_value()) << xml;
        EXPECT_EQ(read.error(), "sheet: document type declarations are not allowed");
        // The refusal comes before cell content is handed on, so the consumer has nothing to undo.
        EXPECT_TRUE(sink.cells.empty());
    }
    // Shared strings follow the same rule as sheets; only the part name at the front of the
    // message differs.
    auto shared = read_shared_strings(R"(<!DOCTYPE sst [<!ENTITY a "aaaaaaaaaa">]><sst><si><t>&a;</t></si></sst>)");
    ASSERT_FALSE(shared.has_value());
    EXPECT_EQ(shared.error(), "sharedStrings: document type declarations are not allowed");
    // An undeclared entity is an error of the XML itself, never a lookup.
    auto undeclared = read_shared_strings(R"(<sst><si><t>&ext;</t></si></sst>)");
    ASSERT_FALSE(undeclared.has_value());
    EXPECT_EQ(undeclared.error(), "sharedStrings: undefined entity at line 1");
}

TEST(SheetBuilder, UsedRangeFromCellsWithValues) {
    SheetBuilder builder;
    WorkbookCell text;
    text.kind = CellKind::Text;
    text.text = "x";
    WorkbookCell empty;
    ASSERT_TRUE(builder.add(0, 0, empty, false).has_value());      // no value: not in the range
    ASSERT_TRUE(builder.add(4, 2, text, false).has_value());       // C5
    ASSERT_TRUE(builder.add(6, 4, number_cell(1.5), false).has_value());
    ASSERT_TRUE(builder.add(4, 3, text, false).has_value());       // out of order: sorted
    ASSERT_TRUE(builder.add(4, 3, number_cell(2), false).has_value());  // same position: the later wins
    SheetCells sheet = builder.finish();
    // The range runs from the first to the last row and column with a value: rows 4 to 6 and
    // columns 2 to 4, so 3 by 3. Had the empty cell at (0, 0) counted, the height would be 7. Row
    // 5 lies inside the range without a value, which leaves two rows with values.
    ASSERT_EQ(sheet.height(), 3u);
    EXPECT_EQ(sheet.rows_with_values(), 2u);
    EXPECT_TRUE(sheet.row_is_blank(1));
    EXPECT_FALSE(sheet.row_is_blank(2));
    // Copies the row into owned strings so that it can be compared with a plain list.
    auto as_vector = [&](std::size_t i) {
        auto r = sheet.row(i);
        return std::vector<std::string>(r.begin(), r.end());
    };
    // Indices are relative to the range, so row 0 is sheet row 4 and its first column is sheet
    // column 2. "2" has replaced the "x" added earlier at (4, 3), and the gap at (4, 4) reads as
    // an empty string.
    EXPECT_EQ(as_vector(0), (std::vector<std::string>{"x", "2", ""}));
    EXPECT_EQ(as_vector(1), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(as_vector(2), (std::vector<std::string>{"", "", "1.5"}));
}

TEST(SheetBuilder, TwoFarCellsStayTwoCellsAndTheDenseGridIsRefused) {
    SheetBuilder builder;
    ASSERT_TRUE(builder.add(0, 0, number_cell(1), false).has_value());
    ASSERT_TRUE(builder.add(kXlsxMaxRows - 1, kXlsxMaxColumns - 1, number_cell(2), false).has_value());
    SheetCells sheet = builder.finish();
    // Two opposite corners span the whole sheet: 1048576 * 16384 is 17179869184 positions for two
    // stored values. Height, width and single rows must therefore work without filling in the
    // grid.
    EXPECT_EQ(sheet.height(), kXlsxMaxRows);
    EXPECT_EQ(sheet.width(), kXlsxMaxColumns);
    EXPECT_EQ(sheet.rows_with_values(), 2u);
    EXPECT_EQ(sheet.row(kXlsxMaxRows - 1).back(), "2");
    EXPECT_TRUE(sheet.row_is_blank(12345));
    // Turning the range into full rows is where the limit applies. It returns an error with the
    // dimensions instead of trying to allocate them.
    auto rows = sheet.to_rows(SheetBuilder::kMaxCells);
    ASSERT_FALSE(rows.has_value());
    EXPECT_EQ(rows.error(), "used range of 1048576 rows and 16384 columns is too large");
}

// The arguments of add_repeated are the first row, the first column, the number of rows, the
// number of columns and the cell, so the first block covers rows 1 to 1000000 and columns 1 to 3,
// counted from 0.
TEST(SheetBuilder, RepeatedBlocksAreStoredOnceAndReadLikeCells) {
    SheetBuilder builder;
    WorkbookCell text;
    text.kind = CellKind::Text;
    text.text = "r";
    // Rows 2-1000001 hold "r" in columns B-D; one plain cell sits inside that stretch at E500.
    ASSERT_TRUE(builder.add_repeated(1, 1, 1000000, 3, text, false).has_value());
    ASSERT_TRUE(builder.add(499, 4, number_cell(7), false).has_value());
    ASSERT_TRUE(builder.add_repeated(1000001, 2, 1, 1, number_cell(9), false).has_value());
    // One for each block, whatever its size, and one for the plain cell; storing positions singly
    // would make it 3000002.
    EXPECT_EQ(builder.stored_cells(), 3u);
    SheetCells sheet = builder.finish();
    EXPECT_EQ(sheet.height(), 1000001u);
    EXPECT_EQ(sheet.width(), 4u);
    using V = std::vector<std::string_view>;
    // The range starts at sheet row 1 and column 1, so both indices are one less than in the calls
    // above: the 7 added at (499, 4) is found in row 498 at index 3, and the 9 added at (1000001,
    // 2) in row 1000000 at index 1.
    EXPECT_EQ(sheet.row(0), (V{"r", "r", "r", ""}));
    EXPECT_EQ(sheet.row(498), (V{"r", "r", "r", "7"}));
    EXPECT_EQ(sheet.row(999999), (V{"r", "r", "r", ""}));
    EXPECT_EQ(sheet.row(1000000), (V{"", "9", "", ""}));
    EXPECT_FALSE(sheet.row_is_blank(777777));
    // Rows covered by a block count one by one: a million from the first block and one from the
    // last.
    EXPECT_EQ(sheet.rows_with_values(), 1000001u);
}

}  // namespace
}  // namespace colvane
