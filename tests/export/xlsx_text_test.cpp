#include "export/xlsx_text.h"

#include <gtest/gtest.h>

namespace colvane {
namespace {

std::string replacements(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "\xEF\xBF\xBD";
    return out;
}

TEST(XlsxText, EscapesWhatXmlCannotHoldAndNothingElse) {
    struct Case {
        std::string text;
        std::string stored;
    };
    using namespace std::string_literals;
    for (const Case& c : std::vector<Case>{
             {"plain text", "plain text"},
             {"a&b <c> d", "a&amp;b &lt;c&gt; d"},
             {"tab\tand\nline", "tab\tand\nline"},
             {"cut\0here"s, "cut_x0000_here"},
             {"\x01\x08\x0B\x0C\x0E\x1F", "_x0001__x0008__x000B__x000C__x000E__x001F_"},
             {"cr\rlf", "cr_x000D_lf"},
             // U+FFFE and U+FFFF are not XML characters; other noncharacters and astral ones are.
             {"\xEF\xBF\xBE|\xEF\xBF\xBF|\xEF\xBF\xBD|\xEF\xB7\x90|\xF0\x9F\x98\x80|\xF4\x8F\xBF\xBF",
              "_xFFFE_|_xFFFF_|\xEF\xBF\xBD|\xEF\xB7\x90|\xF0\x9F\x98\x80|\xF4\x8F\xBF\xBF"},
             // A literal escape keeps its underscore as an escape of its own; near misses stay.
             {"_x0041_ and _x00e9_", "_x005F_x0041_ and _x005F_x00e9_"},
             {"_x004_ _x00G1_ _x0041 x0041_ __x0041_", "_x004_ _x00G1_ _x0041 x0041_ __x005F_x0041_"},
             {"\x7F\xC2\x85", "\x7F\xC2\x85"},
             // Bytes that are not UTF-8 would make the part unreadable: U+FFFD stands in.
             {"a\xFF" "b\xC3", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
             // A surrogate, an overlong form, a lead beyond U+10FFFF: one replacement per byte.
             {"\xED\xA0\x80\xC0\xAF\xF5\x80\x80\x80", replacements(9)},
         }) {
        std::string out = "<";
        append_xlsx_text(out, c.text);
        EXPECT_EQ(out, "<" + c.stored) << c.text;
        EXPECT_LE(out.size() - 1, c.text.size() * kXlsxTextGrowth);
    }
}

TEST(XlsxText, LengthsLettersAndSpace) {
    EXPECT_EQ(xlsx_text_length("abc"), 3u);
    EXPECT_EQ(xlsx_text_length("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 3u);
    for (const auto& [column, letters] : std::vector<std::pair<std::size_t, std::string>>{
             {0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}}) {
        EXPECT_EQ(column_letters(column), letters) << column;
    }
    for (const auto& [text, preserve] : std::vector<std::pair<std::string, bool>>{
             {"", false}, {"a b", false}, {" a", true}, {"a ", true}, {"\ta", true}, {"a\n", true}}) {
        EXPECT_EQ(needs_preserved_space(text), preserve) << text;
    }
}

}  // namespace
}  // namespace colvane
