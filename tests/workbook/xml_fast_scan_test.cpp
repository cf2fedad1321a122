// The quick XML scan must give the handlers exactly the events expat gives, or give up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "parse/workbook/xlsx_parts.h"
#include "parse/workbook/xml_fast_scan.h"
#include "recording_sink.h"
#include "xml_event_log.h"

namespace colvane {
namespace {

std::string expat_events(std::string_view xml) {
    EventLog log;
    auto scanned = scan_xml(xml, log, "part");
    log.flush();
    return scanned ? log.log : "failed: " + scanned.error();
}

// The quick scan reads the whole document and gives expat's events for it.
void expect_expats_events(const std::string& xml) {
    EventLog log;
    auto fast = scan_xml_fast(xml, log, "part");
    log.flush();
    ASSERT_TRUE(fast.has_value()) << xml;
    EXPECT_EQ(*fast, FastScan::Done) << xml;
    EXPECT_EQ(log.log, expat_events(xml)) << xml;
}

TEST(XmlFastScan, GivesExpatsEventsForWhatSpreadsheetProgramsWrite) {
    const std::string documents[] = {
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<x:worksheet xmlns:x="urn:x"><x:sheetData><x:row r="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c></x:row></x:sheetData></x:worksheet>)",
        // byte order mark, single quotes, spaces around '=', a '>' and a '"' inside values
        "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><a  k = 'x>\"y'\n\tz=\"1\" ><b/><b /></a >",
        // entities and character references in text and attributes, text beyond ASCII
        R"(<a v="&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#x20AC;">caf&#233; &amp; &lt;tags&gt; Zürich &#x1F600;</a>)",
        // CDATA with markup in it, comments and processing instructions anywhere
        "<!-- before --><?pi data?><a><![CDATA[<b>&amp;</b> ]] >]]><!----><?pi?>x</a><!-- after --><?pi after?>\n",
        // line ends: CR LF and a lone CR read as LF in text, as a space in attributes
        "<a k=\"1\r\n2\r3\t4\n5\">l1\r\nl2\rl3<![CDATA[c1\r\nc2]]></a>",
        // a character reference keeps what it names, even a CR or a tab
        "<a k=\"&#13;&#9;&#10;\">&#13;&#10;</a>",
        // a sheet as a writer without `r` attributes and with inline rich text writes it
        R"(<worksheet><sheetData><row><c t="inlineStr"><is><r><rPr><b/></rPr><t xml:space="preserve"> a </t></r><r><t>b</t></r><rPh><t>p</t></rPh></is></c><c><f>1+1</f><v>2</v></c></row></sheetData></worksheet>)",
    };
    for (const std::string& xml : documents) expect_expats_events(xml);
}

// Values, texts and names are searched sixteen bytes at a time: whatever byte of a block the
// one that ends them or needs care falls on, the events are expat's.
TEST(XmlFastScan, GivesExpatsEventsWhereverInABlockAByteThatMattersFalls) {
    const std::string cares[] = {"&amp;", "&#65;", "\r\n", "\r", "\t", "\n", "]", "]]", "'", "\"", ">", ":"};
    for (std::size_t at = 0; at < 40; ++at) {
        const std::string run(at, 'x');
        for (const std::string& care : cares) {
            const std::string quoted = care == "\"" ? "'" : "\"";
            const std::string value = run + care + "tail of the value";
            const std::string long_name = "n" + run + (care == ":" ? ":mid:local" : "");
            expect_expats_events("<root><" + long_name + " k=" + quoted + value + quoted + " j='" + run + "'>" + run + care +
                                 " more text of the element</" + long_name + "><e" + run + "/></root>");
        }
        // An end tag that is the open element's name cut short, or run on, is refused.
        const std::string name = "n" + run;
        for (const std::string& wrong : {name + "x", name.substr(0, name.size() - 1), name + ":x", name + "\xC3\xA9"}) {
            const std::string xml = "<root><" + name + ">text</" + wrong + "></root>";
            EventLog log;
            auto fast = scan_xml_fast(xml, log, "part");
            ASSERT_TRUE(fast.has_value()) << xml;
            EXPECT_EQ(*fast, FastScan::Unsupported) << xml;
        }
    }
}

TEST(XmlFastScan, GivesUpOnWhatItDoesNotFollowOrFindsMalformed) {
    const std::string documents[] = {
        "<!DOCTYPE a><a/>",
        "<a><b></a>",
        "<a>",
        "<a/>junk",
        "<a/><b/>",
        "text<a/>",
        "",
        "<a>&ext;</a>",
        "<a>&#0;</a>",
        "<a>&#1;</a>",
        "<a k=\"&#x1F;\"/>",
        "<a>&#x8;</a>",
        "<a k=\"&#31;\"/>",
        "<a>&#xD800;</a>",
        "<a>&#X41;</a>",
        "<a>& b</a>",
        "<a k=\"<\"/>",
        "<a k=\"1\" k=\"2\"/>",
        "<a k=\"1\"j=\"2\"/>",
        "<a k=1/>",
        "<a>\xFF</a>",
        "<a>\xC0\xAF</a>",
        "<a>\x01</a>",
        "<a>\xEF\xBF\xBF</a>",
        "<\xC3\xA9/>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>",
        "<?xml version=\"1.0\" encoding ?><a/>",
        "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>",
        " <?xml version=\"1.0\"?><a/>",
        "<a>]]></a>",
        "<a><!-- a -- b --></a>",
        "<![CDATA[x]]><a/>",
        "<a></ a>",
        "<a/ >",
    };
    for (const std::string& xml : documents) {
        EventLog log;
        auto fast = scan_xml_fast(xml, log, "part");
        ASSERT_TRUE(fast.has_value()) << xml;
        EXPECT_EQ(*fast, FastScan::Unsupported) << xml;
    }
}

TEST(XmlFastScan, HandlerFailuresAndTheFallbackKeepTheirWording) {
    // The handler's own failure, met by the quick scan.
    SharedStrings strings;
    testing::RecordingSink sink;
    auto read = read_xlsx_sheet("<worksheet><sheetData><row r=\"1\"><c><v>1</v></c></row><row r=\"0\"/></sheetData></worksheet>",
                                strings, {}, sink);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), "sheet: invalid row number '0'");
    // A document the quick scan gives up on late: the cells it had reported are forgotten and
    // expat reads the part again.
    testing::RecordingSink again;
    auto latin = read_xlsx_sheet("<worksheet><sheetData><row r=\"1\"><c><v>1</v></c><c><v>2</v></c></row>"
                                 "<row r=\"2\"><c t=\"inlineStr\"><is><t>&#xFFFF;</t></is></c></row></sheetData></worksheet>",
                                 strings, {}, again);
    ASSERT_FALSE(latin.has_value());
    EXPECT_EQ(latin.error(), "sheet: reference to invalid character number at line 1");
    // References to control characters, in text or in a value: expat refuses them, in its words.
    for (const char* cell : {"<c t=\"inlineStr\"><is><t>&#1;</t></is></c>", "<c r=\"&#x1F;\"><v>1</v></c>"}) {
        testing::RecordingSink control;
        auto read = read_xlsx_sheet(std::string("<worksheet><sheetData><row r=\"1\">") + cell + "</row></sheetData></worksheet>",
                                    strings, {}, control);
        ASSERT_FALSE(read.has_value()) << cell;
        EXPECT_EQ(read.error(), "sheet: reference to invalid character number at line 1") << cell;
    }
    testing::RecordingSink once;
    auto comment = read_xlsx_sheet("<worksheet><sheetData><row r=\"1\"><c><v>1</v></c></row><!-- a -- b -->"
                                   "<row r=\"2\"><c><v>2</v></c></row></sheetData></worksheet>",
                                   strings, {}, once);
    ASSERT_FALSE(comment.has_value());
    EXPECT_EQ(comment.error(), "sheet: not well-formed (invalid token) at line 1");
    EXPECT_EQ(once.cells.size(), 1u);
}

TEST(XmlFastScan, XmlTextCheck) {
    EXPECT_TRUE(is_xml_text("plain ascii \t\r\n and more than sixteen bytes of it"));
    EXPECT_TRUE(is_xml_text("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\x7F"));
    const char* bad[] = {"\x00", "\x1F", "\x80", "\xC3", "\xC3\x28", "\xE0\x80\x80", "\xED\xA0\x80", "\xEF\xBF\xBE",
                         "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80"};
    for (const char* b : bad) {
        std::string text = std::string("sixteen bytes and more: ") + std::string(b, b[0] == 0 ? 1 : std::strlen(b)) + " tail";
        EXPECT_FALSE(is_xml_text(text)) << text;
        EXPECT_FALSE(is_xml_text(std::string_view(b, b[0] == 0 ? 1 : std::strlen(b))));
    }
}

}  // namespace
}  // namespace colvane
