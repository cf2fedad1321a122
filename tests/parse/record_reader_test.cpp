/*
 * Checks the bulk record reader against a small state machine that applies the same quoting rules
 * one character at a time. Text goes into a shared buffer, is read into Rows and is copied into a
 * Table of owned strings, so results compare by value. Hand-written cases hold both readers to
 * stated rows; shifted, truncated and random texts then hold them to each other. Other tests look
 * at where cell bytes live, streaming, header splitting and blank detection.
 */
#include "parse/record_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "parse/header_split.h"
#include "parse/white_space.h"

namespace colvane {
namespace {

using namespace std::literals;
using Table = std::vector<std::vector<std::string>>;

// The spare byte keeps the array non-empty for an empty text and is zero, because make_unique
// clears the array; size leaves it out, so the reader is given just the text.
std::shared_ptr<TextBuffer> buffer_of(std::string_view text) {
    auto buffer = std::make_shared<TextBuffer>();
    buffer->bytes = std::make_unique<char[]>(text.size() + 1);
    std::copy(text.begin(), text.end(), buffer->bytes.get());
    buffer->size = text.size();
    return buffer;
}

Table to_table(const Rows& rows) {
    Table out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto row = rows.row(r);
        out.emplace_back(row.begin(), row.end());
    }
    return out;
}

Table read(std::string_view text, char delimiter = ',') {
    auto buffer = buffer_of(text);
    return to_table(read_rows(DecodedText{buffer, buffer->view()}, delimiter));
}

// A plain character-at-a-time reading of the same rules, to hold the bulk reader against.
Table reference_read(std::string_view text, char delimiter) {
    // record_start differs from field_start in what a line end means: nothing in the first, an
    // empty last field in the second, so "a,\n" gives a and an empty field. after_quote means a
    // quote was met inside quotes, and the next character decides whether it closed the quoting or
    // began a doubled pair.
    enum class State { record_start, field_start, unquoted, quoted, after_quote };
    Table rows;
    std::vector<std::string> record;
    std::string field;
    State state = State::record_start;
    auto end_field = [&] {
        record.push_back(field);
        field.clear();
    };
    auto end_record = [&] {
        end_field();
        rows.push_back(record);
        record.clear();
    };
    for (char c : text) {
        const bool line_end = c == '\r' || c == '\n';
        switch (state) {
            case State::record_start:
                // Skips blank lines, and also the LF of a CR LF pair, whose CR has already ended
                // the record.
                if (line_end) break;
                state = State::field_start;
                [[fallthrough]];
            case State::field_start:
                if (c == '"') state = State::quoted;
                else if (c == delimiter) end_field();
                else if (line_end) end_record(), state = State::record_start;
                else field += c, state = State::unquoted;
                break;
            case State::unquoted:
            case State::after_quote:
                // A second quote adds one quote and reopens the quoting; other text moves to
                // unquoted, where later quotes are plain characters. So "ab"c"d" reads as abc"d".
                if (state == State::after_quote && c == '"') field += c, state = State::quoted;
                else if (c == delimiter) end_field(), state = State::field_start;
                else if (line_end) end_record(), state = State::record_start;
                else field += c, state = State::unquoted;
                break;
            case State::quoted:
                if (c == '"') state = State::after_quote;
                else field += c;
                break;
        }
    }
    // The text may stop inside a record, even inside open quotes, and that record still counts.
    // After a final line end the state is record_start, so no extra record appears.
    if (state != State::record_start) end_record();
    return rows;
}

TEST(RecordReader, ReadsRecordsByTheQuotingRules) {
    struct Case {
        std::string input;
        Table rows;
    };
    // The literals with NULs carry the s suffix, because a string made from a plain literal stops
    // at the first NUL. The byte-order mark is a literal of its own, since an a right after \xBF
    // would be taken as a further hex digit.
    const std::vector<Case> cases = {
        {"", {}},
        {"\n\r\n\r", {}},                                         // lines without characters give no record
        {"a", {{"a"}}},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"a,b\r\nc\rd\n", {{"a", "b"}, {"c"}, {"d"}}},             // CR LF, CR and LF all end a record
        {"a\n\n\r\n\rb\n\n", {{"a"}, {"b"}}},                       // blank lines between records
        {" \n", {{" "}}},                                          // a line of spaces is a record
        {",", {{"", ""}}},                                         // a lone delimiter gives two empty fields
        {"a,", {{"a", ""}}},
        {"a,\r\n", {{"a", ""}}},
        {",,\n", {{"", "", ""}}},
        {"a,b,c\n1\n1,2,3,4", {{"a", "b", "c"}, {"1"}, {"1", "2", "3", "4"}}},  // ragged rows pass through
        {"\"a,b\",c", {{"a,b", "c"}}},                             // delimiters inside quotes
        {"\"a\r\nb\nc\rd\",e\nf", {{"a\r\nb\nc\rd", "e"}, {"f"}}},  // line ends inside quotes are kept
        {"\"a\"\"b\"", {{"a\"b"}}},                                // doubled quotes fold
        {"\"\"", {{""}}},
        {"\"\",\"\"", {{"", ""}}},
        {"\"\"\"\"", {{"\""}}},
        {"\"\"\"\"\"\"", {{"\"\""}}},                               // a file of only quotes
        {"\"\"\"", {{"\""}}},                                       // ... with an odd number of them
        {"\"", {{""}}},                                            // an opening quote alone
        {"a\"b,c\"", {{"a\"b", "c\""}}},                           // quotes inside unquoted fields are ordinary
        {" \"a\",b", {{" \"a\"", "b"}}},                           // a quote after a space does not open quoting
        {"\"ab\"cd,e", {{"abcd", "e"}}},                           // text after the closing quote is appended
        {"\"ab\"c\"d\",e", {{"abc\"d\"", "e"}}},                    // ... quotes there are ordinary
        {"\"ab\" \r\nx", {{"ab "}, {"x"}}},
        {"\"a\"\"b\"c\"\"", {{"a\"bc\"\""}}},
        {"\"unclosed,\nstill\r\nsame", {{"unclosed,\nstill\r\nsame"}}},  // runs to the end of the text
        {"a,\"unclosed\"\"", {{"a", "unclosed\""}}},
        {"a\0b,\0\n\0"s, {{"a\0b"s, "\0"s}, {"\0"s}}},              // NUL is an ordinary character
        {"\xEF\xBB\xBF" "a,b", {{"\xEF\xBB\xBF" "a", "b"}}},        // a later U+FEFF is text
    };
    // Both readers answer to the same rows, which is what lets the later tests use reference_read
    // as the measure.
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.input), c.rows) << "input: " << testing::PrintToString(c.input);
        EXPECT_EQ(reference_read(c.input, ','), c.rows) << "reference, input: " << testing::PrintToString(c.input);
    }
}

TEST(RecordReader, UsesTheGivenDelimiterOnly) {
    // The quote stands inside an unquoted field, so it opens nothing and the second semicolon
    // still splits.
    EXPECT_EQ(read("a;b,c\t\"d;e\"", ';'), (Table{{"a", "b,c\t\"d", "e\""}}));
    EXPECT_EQ(read("a;b,c\td", '\t'), (Table{{"a;b,c", "d"}}));
    EXPECT_EQ(read("\"x\ty\"\tz", '\t'), (Table{{"x\ty", "z"}}));
}

// The reader works on 64-byte blocks: every case at every offset inside a block, and random texts
// crossing several blocks, must read exactly as the character-at-a-time reading.
TEST(RecordReader, AgreesWithThePlainReadingAtEveryBlockOffset) {
    const std::vector<std::string> pieces = {
        "a,b\r\nc", "\"x,\"\"y\"\"\nz\"tail,w\n", "\"open", ",,\n\n,", "\"\"\"\"\n", "q\"r,\"s\"\"\r",
        std::string(70, 'L') + "," + std::string(130, 'M') + "\n", "\"" + std::string(100, ',') + "\"\"\",x"};
    for (const std::string& piece : pieces) {
        for (std::size_t shift = 0; shift < 130; ++shift) {
            // The comma puts the piece at the start of a field, so its leading quote opens
            // quoting. Shifts 0 to 129 move it through two full blocks and a little more.
            const std::string text = std::string(shift, 'p') + "," + piece;
            ASSERT_EQ(read(text), reference_read(text, ',')) << "shift " << shift << " piece " << piece;
        }
    }
    // Every truncation of a text that uses every rule.
    const std::string all_rules = "id,\"name, full\",note\r\n1,\"a\"\"b\"tail,x\n\n2,\"line\nbreak\",\"open";
    // The bound includes the full length; some cuts fall between CR and LF or between the two
    // quotes of a doubled pair.
    for (std::size_t cut = 0; cut <= all_rules.size(); ++cut) {
        const std::string text = all_rules.substr(0, cut);
        ASSERT_EQ(read(text), reference_read(text, ',')) << "cut " << cut;
    }
    std::mt19937 random(20241215);
    // So few characters make quotes and line ends frequent. Both delimiters are present, so in
    // each round the one not in use must read as ordinary text.
    const std::string alphabet = "ab,;\"\r\n \t";
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 300, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        const char delimiter = round % 2 ? ',' : ';';
        ASSERT_EQ(read(text, delimiter), reference_read(text, delimiter)) << testing::PrintToString(text);
    }
}

TEST(RecordReader, WritesOnlyRewrittenCellsOutsideTheText) {
    const std::string text = "plain,\"quoted, kept\",\"fo\"\"lded\",\"after\"x\n";
    auto buffer = buffer_of(text);
    Rows rows = read_rows(DecodedText{buffer, buffer->view()}, ',');
    ASSERT_EQ(rows.size(), 1u);
    // Captures buffer by reference and reads through it, so calls must come before buffer.reset()
    // below.
    auto inside = [&](std::string_view cell) {
        return cell.data() >= buffer->bytes.get() && cell.data() + cell.size() <= buffer->bytes.get() + buffer->size;
    };
    auto row = rows.row(0);
    EXPECT_TRUE(inside(row[0]));
    EXPECT_TRUE(inside(row[1]));
    EXPECT_EQ(row[1], "quoted, kept");
    // Folding the doubled quote leaves characters that are not adjacent in the text, so no view
    // into it can show them; the same holds for the x after the closing quote in row[3].
    EXPECT_FALSE(inside(row[2]));
    EXPECT_EQ(row[2], "fo\"lded");
    EXPECT_FALSE(inside(row[3]));
    EXPECT_EQ(row[3], "afterx");
    // The Rows keep the text and the rewritten cells alive on their own.
    buffer.reset();
    EXPECT_EQ(to_table(rows), (Table{{"plain", "quoted, kept", "fo\"lded", "afterx"}}));
}

TEST(RecordReader, StreamsRecordsWithoutCollectingThem) {
    TextArena arena;
    RecordReader reader("h1,h2\n1\n\"2,\"\"\",x,y\n", ',', arena);
    // Cells are copied before the following next(), so the test asks nothing of how long a
    // record's cells stay valid.
    Table seen;
    while (reader.next()) seen.emplace_back(reader.cells().begin(), reader.cells().end());
    EXPECT_EQ(seen, (Table{{"h1", "h2"}, {"1"}, {"2,\"", "x", "y"}}));
    EXPECT_FALSE(reader.next());
}

TEST(HeaderSplit, TakesTheHeaderRowAndTheRowsAfterIt) {
    auto buffer = buffer_of("t\na,b\n1\n2,2\n3");
    const Rows rows = read_rows(DecodedText{buffer, buffer->view()}, ',');
    auto header_of = [](const HeaderSplit& s) { return std::vector<std::string>(s.header.begin(), s.header.end()); };

    HeaderSplit first = split_header_and_data(rows);
    EXPECT_EQ(header_of(first), (std::vector<std::string>{"t"}));
    EXPECT_EQ(first.data_begin, 1u);
    EXPECT_EQ(first.data_rows(), 4u);

    // Row 0 lies before the header and belongs to neither part; data_end is one past the last of
    // the five rows.
    HeaderSplit second = split_header_data(rows, 1);
    EXPECT_EQ(header_of(second), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(second.data_begin, 2u);
    EXPECT_EQ(second.data_end, 5u);

    HeaderSplit last = split_header_data(rows, 4);
    EXPECT_EQ(header_of(last), (std::vector<std::string>{"3"}));
    EXPECT_EQ(last.data_rows(), 0u);

    // Index 5 is the first past the five rows. The largest value is here because adding one to it
    // wraps to zero, which would make the data begin at row 0.
    for (std::uint64_t beyond : {std::uint64_t{5}, std::uint64_t{6}, ~std::uint64_t{0}}) {
        HeaderSplit none = split_header_data(rows, beyond);
        EXPECT_TRUE(none.header.empty());
        EXPECT_EQ(none.data_rows(), 0u);
    }
    const Rows empty;
    EXPECT_TRUE(split_header_and_data(empty).header.empty());
    EXPECT_EQ(split_header_and_data(empty).data_rows(), 0u);
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceOnly) {
    // An empty text counts as blank. The sv literals carry their length, so "\0"sv in the second
    // list is one character and not an empty, blank text.
    for (std::string_view blank : {""sv, " "sv, "\t\r\n\v\f"sv, "\xC2\x85"sv, "\xC2\xA0"sv, "\xE1\x9A\x80"sv,
                                   "\xE2\x80\x80\xE2\x80\x8A"sv, "\xE2\x80\xA8\xE2\x80\xA9"sv, "\xE2\x80\xAF"sv,
                                   "\xE2\x81\x9F"sv, "\xE3\x80\x80 "sv}) {
        EXPECT_TRUE(is_blank(blank)) << testing::PrintToString(std::string(blank));
    }
    // Zero-width space, the byte-order mark, NUL and U+001C are not white space.
    for (std::string_view text : {"a"sv, " x "sv, "\xE2\x80\x8B"sv, "\xEF\xBB\xBF"sv, "\0"sv, "\x1C"sv,
                                  "\xC2\xA0" "\xC3\xA9"sv, "\xE2\x80\x8A" "."sv}) {
        EXPECT_FALSE(is_blank(text)) << testing::PrintToString(std::string(text));
    }
}

}  // namespace
}  // namespace colvane
