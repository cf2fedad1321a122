// Parts are scanned piece by piece as they are inflated: wherever a piece ends (inside a tag, an
// attribute, an entity, a UTF-8 sequence, a shared string), the readers give what they give for
// the part whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "parse/workbook/byte_source.h"
#include "parse/workbook/ods_content.h"
#include "parse/workbook/xlsx_parts.h"
#include "parse/workbook/xml_fast_scan.h"
#include "recording_sink.h"
#include "xml_event_log.h"

namespace colvane {
namespace {

// Forces a piece size for as long as the object lives, also when an ASSERT leaves the test early.
// The setting is shared by all scans, and the destructor puts back 0 rather than the earlier
// value, so guards must not be nested: the end of an inner one would also end the outer one's
// effect.
class PieceSize {
public:
    explicit PieceSize(std::size_t bytes) { set_scan_piece_size(bytes); }
    ~PieceSize() { set_scan_piece_size(0); }
};

// Every part read ahead on a second thread (as a large part is), or none.
class ReadAheadOfEveryPart {
public:
    // Sets the size from which a part is read ahead: from 1 on, so that small test parts qualify,
    // or from 2 to the power of 62, which no part reaches. The shifted 1 has to be a 64-bit value,
    // since shifting a plain int that far is undefined. Like PieceSize, it resets to 0 and not to
    // the earlier setting.
    explicit ReadAheadOfEveryPart(bool on) {
        ReadAhead::set_worth_it_from(on ? 1 : std::uint64_t{1} << 62);
    }
    ~ReadAheadOfEveryPart() { ReadAhead::set_worth_it_from(0); }
};

// Folds the quick scan's three outcomes into one string, so that a single comparison covers
// events, failure and giving up. When the scan gives up, the events logged until then are thrown
// away, as they describe only part of the document.
std::string quick_events(std::string_view xml) {
    EventLog log;
    auto fast = scan_xml_fast(xml, log, "part");
    log.flush();
    if (!fast) return "failed: " + fast.error();
    return *fast == FastScan::Done ? log.log : "unsupported";
}

// Uses the same form as quick_events(), so the two results can be compared directly; expat has no
// "unsupported" outcome.
std::string expat_events(std::string_view xml) {
    EventLog log;
    auto scanned = scan_xml(xml, log, "part");
    log.flush();
    return scanned ? log.log : "failed: " + scanned.error();
}

// Writes one line per cell as row,column,kind=text, with the kind as its number in the enum. Two
// dumps are equal only if the cells also came in the same order.
std::string dump(const testing::RecordingSink& sink) {
    std::string out;
    for (const auto& cell : sink.cells) {
        out += std::to_string(cell.row) + "," + std::to_string(cell.column) + "," +
               std::to_string(static_cast<int>(cell.kind)) + "=" + cell.text + "\n";
    }
    return out;
}

TEST(PieceBoundaries, QuickScanAndExpatGiveTheSameEventsWhereverAPieceEnds) {
    // Gathers the constructs a piece could end in: a byte order mark, a comment, a processing
    // instruction, both kinds of quotes with a ">" inside a value, entities, characters of two,
    // three and four UTF-8 bytes, a CRLF, CDATA, and loose spaces inside tags.
    const std::string xml =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!-- note --><?pi x?>"
        "<x:a xmlns:x=\"urn:x\" k=\"x&amp;y &#x20AC;\" j='>\"'><x:b>caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 &lt;&#65;</x:b>"
        "l1\r\nl2<![CDATA[<x>&amp;]]><c/><d  e = \"1\r\n2\" ></d ></x:a>\n<!-- after -->";
    const std::string whole = quick_events(xml);
    ASSERT_EQ(whole, expat_events(xml));
    // Two scans that failed alike would also be equal, so this makes sure that real text came
    // through. The end of it, &lt;&#65;, must have become "<A".
    ASSERT_NE(whole.find("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 <A"), std::string::npos) << whole;
    // A run with piece size n has its first break after n bytes, so across all runs a piece ends
    // once after each byte of the document.
    for (std::size_t piece = 1; piece <= xml.size(); ++piece) {
        PieceSize size(piece);
        EXPECT_EQ(quick_events(xml), whole) << "piece " << piece;
        EXPECT_EQ(expat_events(xml), whole) << "piece " << piece;
    }
}

TEST(PieceBoundaries, WhatTheQuickScanGivesUpOnStaysGivenUpAtEveryPieceSize) {
    // The rest are documents with mismatched or unclosed tags, two roots, "--" in a comment, a
    // repeated attribute, an undeclared entity, "]]>" in text and "<" in a value. The last is
    // well-formed, but a DOCTYPE is given up on as well, so "unsupported" does not mean that the
    // XML is broken.
    const std::string documents[] = {
        "<a>\xC3(</a>",          // a UTF-8 lead byte without its continuation
        "<a>x\xE2\x82</a>",      // a three-byte sequence cut short
        "<a>\xEF\xBF\xBF</a>",   // U+FFFF, which XML does not allow
        "<a><b></a>", "<a>", "<a/><b/>", "<a><!-- a -- b --></a>", "<a k=\"1\" k=\"2\"/>", "<a>&ext;</a>",
        "<a>]]></a>", "<a k=\"<\"/>", "<!DOCTYPE a><a/>",
    };
    for (const std::string& xml : documents) {
        for (std::size_t piece = 1; piece <= xml.size() + 1; ++piece) {
            PieceSize size(piece);
            EXPECT_EQ(quick_events(xml), "unsupported") << xml << " piece " << piece;
        }
    }
}

TEST(PieceBoundaries, SharedStringsAndSheetCellsAcrossPieces) {
    const std::string strings_xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst count=\"3\"><si><t>first &amp; \xE2\x82\xAC</t></si>"
        "<si><r><t xml:space=\"preserve\">rich </t></r><r><rPr><b/></rPr><t>runs</t></r><rPh><t>ph</t></rPh></si>"
        "<si><t>line_x000D_end \xF0\x9F\x98\x80</t></si></sst>";
    const std::string sheet_xml =
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"s\"><v>2</v></c></row><row r=\"3\"><c r=\"A3\"><v>12.5</v></c><c t=\"b\"><v>1</v></c>"
        "<c t=\"inlineStr\"><is><t>in&#x6C;ine \xC3\xA9</t></is></c><c t=\"str\"><f>A1</f><v>x&lt;y</v></c></row>"
        "</sheetData></worksheet>";
    auto whole_strings = read_shared_strings(strings_xml);
    ASSERT_TRUE(whole_strings) << whole_strings.error();
    ASSERT_EQ(whole_strings->strings.size(), 3u);
    // The runs of one entry are joined into a single string, and the phonetic text "ph" inside rPh
    // is left out.
    EXPECT_EQ(whole_strings->strings[1], "rich runs");
    testing::RecordingSink whole;
    ASSERT_TRUE(read_xlsx_sheet(sheet_xml, *whole_strings, {}, whole));
    ASSERT_EQ(whole.cells.size(), 7u);
    // The sheet is the longer of the two documents, so its length as the limit covers every break
    // in the strings too. The strings are read anew at each size and then used for the cells, so a
    // string damaged at a break would also show up there.
    for (std::size_t piece = 1; piece <= sheet_xml.size(); ++piece) {
        PieceSize size(piece);
        auto strings = read_shared_strings(strings_xml);
        ASSERT_TRUE(strings) << strings.error();
        EXPECT_EQ(std::vector<std::string>(strings->strings.begin(), strings->strings.end()),
                  std::vector<std::string>(whole_strings->strings.begin(), whole_strings->strings.end()))
            << "piece " << piece;
        testing::RecordingSink cells;
        ASSERT_TRUE(read_xlsx_sheet(sheet_xml, *strings, {}, cells)) << "piece " << piece;
        EXPECT_EQ(dump(cells), dump(whole)) << "piece " << piece;
    }
}

TEST(PieceBoundaries, OdsTableNamesAndCellsAcrossPieces) {
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content xmlns:office=\"o\" xmlns:table=\"t\" "
        "xmlns:text=\"x\"><office:body><office:spreadsheet><table:table table:name=\"A &amp; B \xC3\xA9\">"
        "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1.5\"><text:p>1.5</text:p>"
        "</table:table-cell><table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"string\">"
        "<text:p>a<text:s text:c=\"2\"/>b \xE2\x82\xAC</text:p><text:p>second</text:p></table:table-cell></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell/></table:table-row>"
        "<table:table-row><table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/></table:table-row>"
        "</table:table><table:table table:name='two'><table:table-row><table:table-cell office:value-type=\"string\">"
        "<text:p>x</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet></office:body>"
        "</office:document-content>";
    auto whole_names = read_ods_table_names(content);
    ASSERT_TRUE(whole_names) << whole_names.error();
    ASSERT_EQ(*whole_names, (std::vector<std::string>{"A & B \xC3\xA9", "two"}));
    testing::RecordingSink whole;
    ASSERT_TRUE(read_ods_table(content, 0, whole));
    ASSERT_EQ(whole.cells.size(), 4u);
    for (std::size_t piece = 1; piece <= content.size(); ++piece) {
        PieceSize size(piece);
        auto names = read_ods_table_names(content);
        ASSERT_TRUE(names) << names.error();
        EXPECT_EQ(*names, *whole_names) << "piece " << piece;
        testing::RecordingSink cells;
        ASSERT_TRUE(read_ods_table(content, 0, cells)) << "piece " << piece;
        EXPECT_EQ(dump(cells), dump(whole)) << "piece " << piece;
        // The one pass of an opening: both at once.
        MemorySource source(content);
        // Names and cells come from the same pass here, so a fresh source is needed for each size.
        // Success of the opening alone proves only the names: a table that fails is reported
        // inside the result, which is why table_read is checked as well.
        testing::RecordingSink first;
        auto opening = read_ods_names_and_table(source, 0, first);
        ASSERT_TRUE(opening) << opening.error();
        EXPECT_EQ(opening->names, *whole_names) << "piece " << piece;
        EXPECT_TRUE(opening->table_read);
        EXPECT_EQ(dump(first), dump(whole)) << "piece " << piece;
    }
}

const char* kWorkbookXml = R"(<workbook><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>)";
const char* kWorkbookRels =
    R"(<Relationships><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";

// Takes the bytes through a real file, so unzipping and inflating are part of what is tested. The
// file is removed before the result is looked at, and so on failure too. Cells end in "|", rows in
// a newline and sheets in "--", which keeps an empty cell visible.
std::string read_all(const std::string& bytes, const std::string& name) {
    const std::string path = testing::write_temp_file(name, bytes);
    auto sheets = testing::read_all_sheets(path);
    std::filesystem::remove(path);
    if (!sheets) return "failed: " + sheets.error();
    std::string out;
    for (const auto& sheet : *sheets) {
        for (const auto& row : sheet) {
            for (const auto& cell : row) out += cell + "|";
            out += "\n";
        }
        out += "--\n";
    }
    return out;
}

TEST(PieceBoundaries, DeflatedPartsOfAWorkbookFileAtTinyPieces) {
    // Enough rows that the deflated sheet spans many pieces of every size below.
    std::string sheet = "<worksheet><sheetData>";
    for (int r = 1; r <= 300; ++r) {
        // Each row has a shared string, a number and an inline string. Odd rows point to string 1,
        // "one", which is itself put together from two runs, and even rows to string 0.
        sheet += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>" + std::to_string(r % 2) + "</v></c><c><v>" +
                 std::to_string(r * 7) + "</v></c><c t=\"inlineStr\"><is><t>\xC3\xA9&amp;" + std::to_string(r) +
                 "</t></is></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    const std::string xlsx = testing::make_zip(
        {{"xl/workbook.xml", kWorkbookXml},
         {"xl/_rels/workbook.xml.rels", kWorkbookRels},
         {"xl/sharedStrings.xml", "<sst><si><t>zero \xE2\x82\xAC</t></si><si><r><t>o</t></r><r><t>ne</t></r></si></sst>"},
         {"xl/worksheets/sheet1.xml", sheet}});
    const std::string whole = read_all(xlsx, "pieces.xlsx");
    ASSERT_EQ(whole.rfind("failed", 0), std::string::npos) << whole;
    // Row 299 is odd and 299 x 7 = 2093, which gives "one|2093|é&299|". Finding it near the end
    // shows that the sheet was read far beyond its first pieces.
    ASSERT_NE(whole.find("one|2093|\xC3\xA9&299|"), std::string::npos) << whole.substr(0, 200);
    for (bool ahead : {false, true}) {
        // Both settings have to be in place before the file is opened, as each read_all() opens
        // and inflates it afresh. Every piece size is run with and without the second thread.
        ReadAheadOfEveryPart reading(ahead);
        for (std::size_t piece : {1, 2, 3, 7, 64, 1000}) {
            PieceSize size(piece);
            EXPECT_EQ(read_all(xlsx, "pieces.xlsx"), whole) << "piece " << piece << (ahead ? ", read ahead" : "");
        }
    }
}

TEST(PieceBoundaries, DamageBeyondWhereTheScanStoppedStillRefusesThePart) {
    // The sheet's first row already fails, but the entry inflates to fewer bytes than it
    // declares: as when the part was inflated whole before it was read, the damage is the answer.
    const std::string sheet = "<worksheet><sheetData><row r=\"0\"/></sheetData></worksheet>";
    // A piece size of 0 stands for the setting outside any guard; 4 makes the scan fail long
    // before the part has been inflated to its end. Each is tried with and without reading ahead.
    for (auto [piece, ahead] : {std::pair{4, false}, {0, false}, {4, true}, {0, true}}) {
        PieceSize size(static_cast<std::size_t>(piece));
        ReadAheadOfEveryPart reading(ahead);
        // The sheet is well under 100 bytes long but declares 4096. Its row number 0 is invalid as
        // well, so the scan and the inflating each have an error to report, and the one about the
        // size must win.
        const std::string lying = testing::make_zip({{"xl/workbook.xml", kWorkbookXml},
                                                     {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                                     {"xl/worksheets/sheet1.xml", sheet, true, 4096}});
        EXPECT_EQ(read_all(lying, "damaged.xlsx"),
                  "failed: Xlsx error: xl/worksheets/sheet1.xml inflates to fewer bytes than it declares");
        // The same sheet with its true size shows that the row error is really there and is
        // reported once nothing hides it. The relationships name a sharedStrings.xml that this
        // archive lacks, and that does not stop the read from getting to the sheet.
        const std::string honest = testing::make_zip({{"xl/workbook.xml", kWorkbookXml},
                                                      {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                                      {"xl/worksheets/sheet1.xml", sheet}});
        EXPECT_EQ(read_all(honest, "damaged.xlsx"), "failed: Xlsx error: sheet: invalid row number '0'");
    }
}

}  // namespace
}  // namespace colvane
