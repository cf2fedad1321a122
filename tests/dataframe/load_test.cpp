#include "dataframe/load.h"
#include "dataframe/piece_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "parse/temp_folder.h"
#include "parse/text_decoding.h"
#include "failure_of.h"

namespace colvane {
namespace {

using testing::failure_of;

using namespace std::literals;
using testing::TempFolder;
using Column = std::vector<std::optional<std::string>>;
using Shape = std::vector<std::pair<std::string, Column>>;  // name and cells of every column
constexpr std::nullopt_t missing = std::nullopt;

Shape shape_of(const StringTable& table) {
    Shape out;
    for (const auto& column : table.columns()) {
        Column cells;
        for (const Cell& cell : column.cells) {
            cells.push_back(cell.is_missing() ? std::nullopt : std::optional<std::string>(cell.text()));
        }
        out.emplace_back(column.name, cells);
    }
    return out;
}

FileConfig config_for(std::string path) {
    FileConfig config;
    config.path = std::move(path);
    return config;
}

class Load : public ::testing::Test {
protected:
    Result<Shape> load_text(std::string_view name, std::string_view text, std::uint64_t header_row = 0,
                            bool skip_empty_rows = false, std::vector<std::string> excluded = {}) {
        FileConfig config = config_for(folder_.write(name, text));
        config.headerRow = header_row;
        config.skipEmptyRows = skip_empty_rows;
        config.excludedColumns = std::move(excluded);
        auto table = load(config);
        if (!table) return fail(table.error());
        return shape_of(*table);
    }
    TempFolder folder_;
};

TEST_F(Load, AppliesTheCellRuleUnderTheHeader) {
    auto table = load_text("cells.csv", "a,b,c\n1,,3\n1\n1,2,3,4\n  ,\"\",\" x \"\n");
    ASSERT_TRUE(table.has_value()) << table.error();
    EXPECT_EQ(*table, (Shape{{"a", {"1", "1", "1", "  "}},
                             {"b", {missing, missing, "2", missing}},
                             {"c", {"3", missing, "3", " x "}}}));
}

TEST_F(Load, NamesColumnsByTheHeaderTextExactly) {
    auto trailing = load_text("trailing.csv", "a, b ,\n1,2,3\n");
    ASSERT_TRUE(trailing.has_value());
    EXPECT_EQ(*trailing, (Shape{{"a", {"1"}}, {" b ", {"2"}}, {"", {"3"}}}));

    EXPECT_EQ(failure_of(load_text("two_empty.csv", "a,,\n1,2,3\n")),
              "DataFrame build error: duplicate: column with name '' has more than one occurrence");
    // Exclusion comes after building, so it cannot save a repeated name.
    EXPECT_EQ(load_text("total.csv", "Total;x;Total\n1;2;3\n", 0, false, {"Total"}).error(),
              "DataFrame build error: duplicate: column with name 'Total' has more than one occurrence");
}

TEST_F(Load, SkipsBlankRowsOnlyWhenAsked) {
    // Data rows: three delimiters; spaces and tabs; Unicode spaces (no-break, ideographic); a value
    // only in the excluded column; a value only beyond the header; a real value.
    const std::string text = "a,b,x\n,,,\n  \t , \n\xC2\xA0,\xE3\x80\x80\n,,kept\n,,,beyond\n1,2,3\n";
    auto skipped = load_text("skip.csv", text, 0, true, {"x"});
    ASSERT_TRUE(skipped.has_value()) << skipped.error();
    EXPECT_EQ(*skipped, (Shape{{"a", {missing, missing, "1"}}, {"b", {missing, missing, "2"}}}));

    auto kept = load_text("keep.csv", text, 0, false, {"x"});
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(*kept, (Shape{{"a", {missing, "  \t ", "\xC2\xA0", missing, missing, "1"}},
                            {"b", {missing, " ", "\xE3\x80\x80", missing, missing, "2"}}}));

    // Empty lines never become rows, whatever the setting.
    auto blank_lines = load_text("lines.csv", "a\n\n\r\n1\n\n", 0, false);
    ASSERT_TRUE(blank_lines.has_value());
    EXPECT_EQ(*blank_lines, (Shape{{"a", {"1"}}}));
}

TEST_F(Load, DetectsTheDelimiterOnTheHeaderRecord) {
    // The title holds no separator, so the first line alone would make the file tab-separated
    // (one column holding whole lines). Blank lines and a quoted break sit above the header.
    struct Case {
        std::string text;
        std::uint64_t header_row;
        Shape expected;
    };
    const std::vector<Case> cases = {
        {"Sales report\nregion;total\nN;1\n", 1, {{"region", {"N"}}, {"total", {"1"}}}},
        {"Sales report\r\n\r\n\"two\nlines\"\r\na,b\r\n1,2\r\n", 2, {{"a", {"1"}}, {"b", {"2"}}}},
        {"Sales report\nregion;total\nN;1\n", 0, {{"Sales report", {"region;total", "N;1"}}}},  // as today
    };
    for (const Case& c : cases) {
        auto table = load_text("titled.csv", c.text, c.header_row);
        ASSERT_TRUE(table.has_value()) << table.error();
        EXPECT_EQ(*table, c.expected) << c.text;
    }
}

TEST_F(Load, TakesTheHeaderAtHeaderRow) {
    // Blank lines do not count as rows; a quoted line break keeps one record. The title line's
    // comma makes the file comma-separated.
    const std::string text = "Report, 2024\n\n\"multi\nline\"\nname,qty\nx,1\ny,2\n";
    auto table = load_text("titled.csv", text, 2);
    ASSERT_TRUE(table.has_value()) << table.error();
    EXPECT_EQ(*table, (Shape{{"name", {"x", "y"}}, {"qty", {"1", "2"}}}));

    for (std::uint64_t beyond : {std::uint64_t{5}, std::uint64_t{6}, ~std::uint64_t{0}}) {
        auto empty = load_text("titled.csv", text, beyond);
        ASSERT_TRUE(empty.has_value());
        EXPECT_TRUE(empty->empty());
    }
    auto last = load_text("titled.csv", text, 4);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(*last, (Shape{{"y", {}}, {"2", {}}}));

    auto nothing = load_text("empty.csv", "");
    ASSERT_TRUE(nothing.has_value());
    EXPECT_TRUE(nothing->empty());
}

TEST_F(Load, AHeaderAloneIsFoundWhereverItLies) {
    // Loads that want only the header read a small first piece; a header further in, or longer
    // than that piece, is read as a whole load reads it.
    const std::string title_lines = [] {
        std::string lines;
        while (lines.size() < (std::size_t{100} << 10)) lines += "report line without a separator\n";
        return lines;
    }();
    std::string wide;
    for (int k = 0; k < 9000; ++k) wide += (k > 0 ? ";" : "") + ("column" + std::to_string(k));
    struct Case {
        std::string name;
        std::string text;
        std::uint64_t header_row;
        std::size_t columns;
    };
    const std::vector<Case> cases = {
        {"near.csv", "a;b\n1;2\n", 0, 2},
        {"far.csv", title_lines + "a;b\n1;2\n", 3200, 2},
        {"wide.csv", wide + "\n" + wide + "\n", 0, 9000},
        {"quoted.csv", "\"" + std::string(70000, 'x') + "\nstill the title\"\na;\"b\nc\"\n1;2\n", 1, 2},
        {"beyond.csv", title_lines, 5000, 0},
    };
    for (const Case& c : cases) {
        FileConfig config = config_for(folder_.write(c.name, c.text));
        config.headerRow = c.header_row;
        auto whole = load(config);
        ASSERT_TRUE(whole) << c.name << ": " << whole.error();
        EXPECT_EQ(whole->names().size(), c.columns) << c.name;
        for (ReadRest rest : {ReadRest::Stop, ReadRest::Check}) {
            auto header = load_header(config, rest);
            ASSERT_TRUE(header) << c.name << ": " << header.error();
            EXPECT_EQ(header->names(), whole->names()) << c.name;
        }
    }
}

TEST_F(Load, ChoosesTheDelimiterByExtension) {
    auto upper = load_text("upper.CSV", "a;b\n1;2\n");
    ASSERT_TRUE(upper.has_value());
    EXPECT_EQ(*upper, (Shape{{"a", {"1"}}, {"b", {"2"}}}));

    auto tsv = load_text("commas.tsv", "a,b,c\td\n1,2\t3\n");
    ASSERT_TRUE(tsv.has_value());
    EXPECT_EQ(*tsv, (Shape{{"a,b,c", {"1,2"}}, {"d", {"3"}}}));

    auto txt = load_text("tabs.txt", "a\tb,c\n1\t2,3\n");
    ASSERT_TRUE(txt.has_value());
    EXPECT_EQ(*txt, (Shape{{"a", {"1"}}, {"b,c", {"2,3"}}}));

    auto utf16 = load_text("wide.csv", "\xFE\xFF\0a\0,\0b\0\n\0\xE9\0,\0\"\0\"\0\"\0\""s);
    ASSERT_TRUE(utf16.has_value()) << utf16.error();
    EXPECT_EQ(*utf16, (Shape{{"a", {"\xC3\xA9"}}, {"b", {"\""}}}));
}

TEST_F(Load, SplitsAHeaderThatIsOneCellHoldingTabs) {
    // One quoted header cell holding tabs: names cut at tabs, the empty piece dropped; each data
    // row's first cell is cut piece for piece, cells after it lie beyond the header.
    const std::string text = "\"id\tname\t\tcity\"\n\"1\tAnn\t\tParis\"\n\"2\tBob\"\n\"3\t\tx\tRome\tmore\"\tlost\n";
    auto split = load_text("one_cell.tsv", text);
    ASSERT_TRUE(split.has_value()) << split.error();
    EXPECT_EQ(*split, (Shape{{"id", {"1", "2", "3"}}, {"name", {"Ann", "Bob", missing}}, {"city", {"Paris", missing, "Rome"}}}));

    auto excluded = load_text("one_cell.tsv", text, 0, false, {"name"});
    ASSERT_TRUE(excluded.has_value());
    EXPECT_EQ(*excluded, (Shape{{"id", {"1", "2", "3"}}, {"city", {"Paris", missing, "Rome"}}}));

    // A header of more than one cell is read as it stands, tabs and all.
    auto two_cells = load_text("two_cells.tsv", "\"a\tb\"\tc\n\"1\t2\"\t3\n");
    ASSERT_TRUE(two_cells.has_value());
    EXPECT_EQ(*two_cells, (Shape{{"a\tb", {"1\t2"}}, {"c", {"3"}}}));

    EXPECT_EQ(load_text("repeat.tsv", "\"a\tb\ta\"\n1\n").error(),
              "DataFrame build error: duplicate: column with name 'a' has more than one occurrence");
    auto only_tabs = load_text("tabs_only.tsv", "\"\t\t\"\nx\n");
    ASSERT_TRUE(only_tabs.has_value());
    EXPECT_TRUE(only_tabs->empty());
}

TEST_F(Load, RenamesByTheColumnMapBeforeExcluding) {
    using Map = std::map<std::string, std::string>;
    struct Case {
        std::string label;
        Map map;
        std::vector<std::string> excluded;
        Result<Shape> expected;
    };
    const std::string text = "customer_id,Name,x\n7,Ann,1\n";
    const std::string clash = "Could not rename the columns of 'map.csv': ";
    const std::vector<Case> cases = {
        {"rename", {{"customer_id", "Customer ID"}}, {}, Shape{{"Customer ID", {"7"}}, {"Name", {"Ann"}}, {"x", {"1"}}}},
        {"swap", {{"customer_id", "Name"}, {"Name", "customer_id"}}, {},
         Shape{{"Name", {"7"}}, {"customer_id", {"Ann"}}, {"x", {"1"}}}},
        {"chain onto a name renamed away", {{"customer_id", "Name"}, {"Name", "Full name"}}, {},
         Shape{{"Name", {"7"}}, {"Full name", {"Ann"}}, {"x", {"1"}}}},
        {"unknown names and a name onto itself change nothing", {{"nope", "x"}, {"Name", "Name"}}, {},
         Shape{{"customer_id", {"7"}}, {"Name", {"Ann"}}, {"x", {"1"}}}},
        {"exclusions name the new name", {{"customer_id", "id"}, {"x", "y"}}, {"customer_id", "y"},
         Shape{{"id", {"7"}}, {"Name", {"Ann"}}}},
        {"onto a name the file keeps", {{"customer_id", "Name"}}, {},
         fail(clash + "'customer_id' cannot become 'Name', a column the file already has")},
        {"onto a name the file keeps, listed later", {{"x", "customer_id"}}, {},
         fail(clash + "'x' cannot become 'customer_id', a column the file already has")},
        {"two onto one", {{"customer_id", "ID"}, {"x", "ID"}}, {},
         fail(clash + "'customer_id' and 'x' cannot both become 'ID'")},
        {"refused even when the new name is excluded", {{"customer_id", "Name"}}, {"Name"},
         fail(clash + "'customer_id' cannot become 'Name', a column the file already has")},
    };
    for (const Case& c : cases) {
        FileConfig config = config_for(folder_.write("map.csv", text));
        config.columnMap = c.map;
        config.excludedColumns = c.excluded;
        auto table = load(config);
        auto header = load_header(config);
        if (!c.expected) {
            EXPECT_EQ(failure_of(table), c.expected.error()) << c.label;
            EXPECT_EQ(failure_of(header), c.expected.error()) << c.label;
            continue;
        }
        ASSERT_TRUE(table.has_value()) << c.label << ": " << table.error();
        EXPECT_EQ(shape_of(*table), *c.expected) << c.label;
        ASSERT_TRUE(header.has_value()) << c.label;
        EXPECT_EQ(header->names(), table->names()) << c.label;
    }
    // A repeated header name is the table's own failure, map or not.
    FileConfig repeated = config_for(folder_.write("twice.csv", "a,a\n1,2\n"));
    repeated.columnMap = {{"a", "b"}};
    EXPECT_EQ(failure_of(load(repeated)), "DataFrame build error: duplicate: column with name 'a' has more than one occurrence");
}

TEST_F(Load, SplitsAtTheNamedDelimiter) {
    struct Case {
        std::string name, text;
        std::optional<char> delimiter;
        Shape expected;
    };
    const std::vector<Case> cases = {
        {"pipes.txt", "Order ID|Note\n1|a, b\n", std::nullopt, {{"Order ID", {"1"}}, {"Note", {"a, b"}}}},
        {"pipes.txt", "Order ID|Note\n1|a, b\n", ',', {{"Order ID|Note", {"1|a"}}}},
        {"semi.csv", "a;b,c\n1;2,3\n", std::nullopt, {{"a;b", {"1;2"}}, {"c", {"3"}}}},
        {"semi.csv", "a;b,c\n1;2,3\n", ';', {{"a", {"1"}}, {"b,c", {"2,3"}}}},
        {"hash.tsv", "a\tb#c\n1\t2#3\n", '#', {{"a\tb", {"1\t2"}}, {"c", {"3"}}}},
    };
    for (const Case& c : cases) {
        FileConfig config = config_for(folder_.write(c.name, c.text));
        config.delimiter = c.delimiter;
        auto table = load(config);
        ASSERT_TRUE(table.has_value()) << table.error();
        EXPECT_EQ(shape_of(*table), c.expected) << c.name << " " << c.delimiter.value_or('?');
    }
}

TEST_F(Load, RemovesExcludedColumnsThatExist) {
    auto table = load_text("excl.csv", "a,b,c\n1,2,3\n", 0, false, {"B", "b", "zzz", "a"});
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(*table, (Shape{{"c", {"3"}}}));
}

// A choice that keeps the rows whose first cell is in `wanted` and is done after `stop_after` of them.
class PickFirstCells : public RowChoice {
public:
    PickFirstCells(std::vector<std::string> wanted, std::size_t stop_after)
        : wanted_(std::move(wanted)), stop_after_(stop_after) {}
    void header(std::span<const std::string> names) override { names_.assign(names.begin(), names.end()); }
    bool keep(std::span<const Cell> cells) override {
        offered_.push_back(cells.size());
        const std::string first(cells[0].text());
        if (std::find(wanted_.begin(), wanted_.end(), first) == wanted_.end()) return false;
        ++kept_;
        return true;
    }
    bool done() const override { return kept_ >= stop_after_; }

    std::vector<std::string> names_;
    std::vector<std::size_t> offered_;  // the width of every row offered

private:
    std::vector<std::string> wanted_;
    std::size_t stop_after_;
    std::size_t kept_ = 0;
};

TEST_F(Load, KeepsTheRowsAChoiceKeepsAndStopsWhenItIsDone) {
    // Blank rows are dropped before the choice sees them; it sees every column before exclusions.
    FileConfig config = config_for(folder_.write("chosen.csv", "a,b,c\n1,x,p\n,,\n2,y\n3,z,q\n2,w,r\n1,v,s\n"));
    config.skipEmptyRows = true;
    config.excludedColumns = {"c"};
    PickFirstCells choice({"2", "3"}, 2);
    auto table = load_chosen(config, choice);
    ASSERT_TRUE(table.has_value()) << table.error();
    EXPECT_EQ(shape_of(*table), (Shape{{"a", {"2", "3"}}, {"b", {"y", "z"}}}));
    EXPECT_EQ(choice.names_, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(choice.offered_, (std::vector<std::size_t>{3, 3, 3}));  // not the rows after the second kept

    // A split header's pieces, and a workbook's rows, go through the same choice.
    PickFirstCells split({"2"}, 5);
    auto pieces = load_chosen(config_for(folder_.write("one_cell.tsv", "\"id\tname\"\n\"1\tAnn\"\n\"2\tBob\"\n")), split);
    ASSERT_TRUE(pieces.has_value());
    EXPECT_EQ(shape_of(*pieces), (Shape{{"id", {"2"}}, {"name", {"Bob"}}}));
    PickFirstCells named({"Bob", "Big"}, 5);
    auto sheet = load_chosen(config_for(std::string(COLVANE_FIXTURES) + "/workbooks/people.xlsx"), named);
    ASSERT_TRUE(sheet.has_value()) << sheet.error();
    EXPECT_EQ(shape_of(*sheet)[0], (std::pair<std::string, Column>{"Name", {"Bob", "Big"}}));

    // Failures are load's.
    PickFirstCells any({}, 1);
    EXPECT_EQ(failure_of(load_chosen(config_for(folder_.write("twice.csv", "a,a\n1,2\n")), any)),
              "DataFrame build error: duplicate: column with name 'a' has more than one occurrence");
}

// Rows a choice keeps from all over a file of many pieces are copied out: their texts stay whole
// while the pieces are read into again, and the table holds them, not the pieces.
TEST_F(Load, RowsAChoiceKeepsAreCopiedOutOfThePieces) {
    // Every third value has quotes folded: its text is rewritten, not read in place.
    auto value_of = [](int i) {
        return i % 3 == 0 ? "folded \"quote\" " + std::to_string(i) : "plain value " + std::to_string(i);
    };
    std::string text = "key,value\n";
    for (int i = 0; i < 400000; ++i) {
        text += "k" + std::to_string(i) + (i % 3 == 0 ? ",\"folded \"\"quote\"\" " + std::to_string(i) + "\"\n" : "," + value_of(i) + "\n");
    }
    ASSERT_GT(text.size(), std::size_t{2} * PieceReader::kPieceSize);  // three pieces
    PickFirstCells choice({"k1", "k3", "k150001", "k399999", "k399998"}, 5);
    auto table = load_chosen(config_for(folder_.write("pieces.csv", text)), choice);
    ASSERT_TRUE(table.has_value()) << table.error();
    EXPECT_EQ(shape_of(*table), (Shape{{"key", {"k1", "k3", "k150001", "k399998", "k399999"}},
                                       {"value", {value_of(1), value_of(3), value_of(150001), value_of(399998), value_of(399999)}}}));
    std::size_t held = 0;
    for (const auto& buffer : table->buffers()) held += buffer->size;
    EXPECT_LT(held, std::size_t{64} << 10) << "the table holds the pieces its rows came from";
}

// The parts of a file read in pieces, stacked, are load's table, wherever a piece ends: inside a
// quoted field holding a line break, between CR and LF, inside a UTF-8 sequence, after the mark.
TEST_F(Load, PartsStackUpToTheWholeTableWhereverAPieceEnds) {
    struct Case {
        std::string name;
        std::string text;
        std::uint64_t header_row = 0;
        bool skip_empty_rows = false;
        std::vector<std::string> excluded = {};
    };
    const std::vector<Case> cases{
        {"quoted.csv", "id,name,note\r\n1,\"Ann\r\nB\",x\r\n\r\n2,\"say \"\"hi\"\"\"tail,\r\n3,Zo\xC3\xAB \xE2\x82\xAC,\xF0\x9F\x98\x80\n,,\n4"},
        {"mark.csv", "\xEF\xBB\xBFtitle\nid;v\n1;a\n;\n2;b;extra\n", 1, true, {"v"}},
        {"split.tsv", "\"id\tname\"\n\"1\tAnn\"\n\"2\"\n"},
        {"open_quote.csv", "a,b\n1,\"never closed\n2,3\n"},
    };
    for (const Case& c : cases) {
        FileConfig config = config_for(folder_.write(c.name, c.text));
        config.headerRow = c.header_row;
        config.skipEmptyRows = c.skip_empty_rows;
        config.excludedColumns = c.excluded;
        auto whole = load(config);
        ASSERT_TRUE(whole.has_value()) << c.name << ": " << whole.error();
        std::size_t most_parts = 0;
        for (std::size_t piece = 1; piece <= c.text.size() + 1; ++piece) {
            std::vector<StringTable> parts;
            auto read = load_in_parts(config, [&](StringTable part) {
                parts.push_back(std::move(part));
                return true;
            }, piece);
            ASSERT_TRUE(read.has_value()) << c.name << ", piece " << piece << ": " << read.error();
            auto stacked = StringTable::append(std::span<const StringTable>(parts));
            ASSERT_TRUE(stacked.has_value()) << c.name << ", piece " << piece;
            EXPECT_EQ(shape_of(*stacked), shape_of(*whole)) << c.name << ", piece " << piece;
            most_parts = std::max(most_parts, parts.size());
        }
        EXPECT_GE(most_parts, 2u) << c.name << ": the file was read in pieces";
    }
}

TEST_F(Load, FailuresOfAFileReadInPiecesAreThoseOfTheWholeFile) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"late.csv", "a,b\n1,2\n3,\xC3\x28\n"},           // invalid sequence far in
        {"cut.csv", "a,b\n1,2\n3,\xE2\x82"},              // the text ends inside a sequence
        {"twice_bad.csv", "a,a\n1,2\n\xFF\n"},            // a repeated name, and bad bytes later
        {"beyond.csv", "a\n1\n\xFF"},                      // header row beyond the records
    };
    for (const auto& [name, text] : cases) {
        FileConfig config = config_for(folder_.write(name, text));
        if (name == "beyond.csv") config.headerRow = 5;
        const std::string expected = load(config).error();
        for (std::size_t piece = 1; piece <= text.size() + 1; ++piece) {
            auto read = load_in_parts(config, [](StringTable) { return true; }, piece);
            ASSERT_FALSE(read.has_value()) << name << ", piece " << piece;
            EXPECT_EQ(read.error(), expected) << name << ", piece " << piece;
        }
        EXPECT_EQ(failure_of(load_header(config)), expected) << name;
    }
}

// The text of every piece, each read ahead before the caller moves on, as the writer of rows takes
// them: up to a field's end, the last (carry 0), the first (1), or the last in the first half (2).
std::string read_ahead_through(PieceReader& pieces, int carry) {
    pieces.start(',');
    std::string read;
    for (;;) {
        const std::string_view unread = pieces.unread();
        std::size_t used = 0;
        for (std::size_t p = 1; p <= unread.size(); ++p) {
            const bool field_end = unread[p - 1] == '\n' || unread[p - 1] == ',';
            if (field_end && (carry == 0 || (carry == 2 && p <= unread.size() / 2))) used = p;
            if (field_end && carry == 1) {
                used = p;
                break;
            }
        }
        read.append(unread.substr(0, used));
        pieces.read_ahead();
        if (!pieces.skip(used)) {
            if (!pieces.failure()) read.append(unread.substr(used));
            return read;
        }
    }
}

// A piece read ahead while the one before is still in use: taking it puts the bytes carried over
// (few, fewer than the room left in front of it, or more) before the bytes read, and its bytes
// were checked apart from them. Wherever a bad or cut sequence falls, the text read is the file's
// and the failure is the whole file's.
TEST_F(Load, PiecesReadAheadGiveTheWholeFilesTextAndFailures) {
    std::string good = "Name,Town\n";
    for (int i = 0; i < 6; ++i) good += "p" + std::to_string(i) + ",Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80\n";
    const std::vector<std::string> inserted = {"", "\xFF", "\xC3(", "\x80", "\xE2\x82", "\xF0\x9F\x98", "\xED\xA0\x80", "\xC0\xAF"};
    std::size_t failures = 0;
    for (std::size_t at = 10; at <= good.size(); at += 3) {
        for (const std::string& bytes : inserted) {
            std::string text = good;
            text.insert(at, bytes);
            const std::string mark = at % 2 == 0 ? "\xEF\xBB\xBF" : "";
            const FileConfig config = config_for(folder_.write("ahead.csv", mark + text));
            const auto whole = load(config);
            failures += !whole;
            for (std::size_t piece : {14, 17, 64}) {
                for (int carry : {0, 1, 2}) {
                    const std::string label = "at " + std::to_string(at) + ", pieces of " + std::to_string(piece) +
                                              ", carry " + std::to_string(carry);
                    auto opened = PieceReader::open(config.path, 0, piece);
                    if (!opened) {
                        EXPECT_EQ(opened.error(), whole.error()) << label;
                        continue;
                    }
                    ASSERT_TRUE(*opened) << label;
                    PieceReader& pieces = **opened;
                    const std::string read = read_ahead_through(pieces, carry);
                    if (whole) {
                        EXPECT_EQ(pieces.failure(), std::nullopt) << label;
                        EXPECT_EQ(read, text) << label;
                    } else {
                        EXPECT_EQ(pieces.failure(), std::optional(whole.error())) << label;
                    }
                }
            }
        }
    }
    EXPECT_GT(failures, 100u);  // most inserted bytes break the text, and every empty one does not
}

// A file in Windows-1252 or Latin-1 is decoded as its pieces come: the same rows, text and
// failures as decoding it whole, wherever a piece ends and whatever its bytes become. Every byte
// but the five Windows-1252 leaves without a character, from one to three bytes in UTF-8; marks
// of other encodings at the start are text.
TEST_F(Load, AFileInASingleByteEncodingIsDecodedAsItsPiecesCome) {
    std::string text = "\xFF\xFEna\xEFve,\x80\n";  // a UTF-16 mark, then the header "ÿþnaïve","€"
    for (int b = 0x20; b < 0x100; ++b) {
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D || b == 0x7F) continue;
        text += static_cast<char>(b);
        text += b % 7 == 0 ? "\n" : b % 5 == 0 ? "," : "";
    }
    text += "\n\"quoted \x93\n\x94\",\x80\x80\x80\x80\x80\x80\n";
    for (TextEncoding encoding : {TextEncoding::Windows1252, TextEncoding::Latin1}) {
        FileConfig config = config_for(folder_.write("ansi.csv", text));
        config.encoding = encoding;
        const std::string name(text_encoding_label(encoding));
        auto whole = load(config);
        ASSERT_TRUE(whole.has_value()) << name << ": " << whole.error();
        auto decoded = read_file_to_string(config.path, encoding);
        ASSERT_TRUE(decoded.has_value());
        std::size_t most_parts = 0;
        for (std::size_t piece = 1; piece <= 3 * text.size() + 1; piece += piece < 40 ? 1 : 37) {
            const std::string label = name + ", pieces of " + std::to_string(piece);
            std::vector<StringTable> parts;
            auto read = load_in_parts(config, [&](StringTable part) {
                parts.push_back(std::move(part));
                return true;
            }, piece);
            ASSERT_TRUE(read.has_value()) << label << ": " << read.error();
            auto stacked = StringTable::append(std::span<const StringTable>(parts));
            ASSERT_TRUE(stacked.has_value()) << label;
            EXPECT_EQ(shape_of(*stacked), shape_of(*whole)) << label;
            most_parts = std::max(most_parts, parts.size());
            // A third of a piece is read at first: the header line (10 bytes) needs pieces of 30.
            auto records = PieceReader::open(config.path, 0, piece, encoding);
            ASSERT_TRUE(records.has_value()) << label;
            if (!*records) {
                EXPECT_LT(piece, 30u) << label;
                continue;
            }
            for (int carry : {0, 1, 2}) {
                auto opened = PieceReader::open(config.path, 0, piece, encoding);
                ASSERT_TRUE(opened.has_value() && *opened) << label;
                EXPECT_EQ(read_ahead_through(**opened, carry), decoded->text) << label << ", carry " << carry;
            }
            // Where the reading is counts bytes of the file, not of the longer text.
            (*records)->start(',');
            while ((*records)->next()) EXPECT_LE((*records)->position(), text.size()) << label;
            EXPECT_EQ((*records)->position(), text.size()) << label;
        }
        EXPECT_GE(most_parts, 20u) << name << ": the file was read in pieces";
    }

    // A byte without a character: the whole file's failure, wherever the pieces end.
    for (std::size_t at : {std::size_t{3}, text.size() / 2, text.size()}) {
        std::string bad = text;
        bad.insert(at, "\x8D");
        FileConfig config = config_for(folder_.write("bad.csv", bad));
        config.encoding = TextEncoding::Windows1252;
        const std::string expected = "Windows-1252 decode error: byte 0x8D at offset " + std::to_string(at) +
                                     " stands for no character";
        EXPECT_EQ(failure_of(load(config)), expected);
        for (std::size_t piece = 1; piece <= 3 * bad.size() + 1; piece += piece < 40 ? 1 : 37) {
            auto read = load_in_parts(config, [](StringTable) { return true; }, piece);
            EXPECT_EQ(failure_of(read), expected) << "at " << at << ", pieces of " << piece;
        }
        EXPECT_EQ(failure_of(load_header(config)), expected) << "at " << at;
    }
}

TEST_F(Load, FailsWithTheExactMessages) {
    struct Case {
        std::string path;
        std::string message;
    };
    const std::string dir = folder_.path("dir.csv");
    std::filesystem::create_directory(dir);
    const std::vector<Case> cases = {
        {folder_.write("a.json", "{}"), "Unsupported format: .json"},
        {folder_.write("a.XLSM", "x"), "Unsupported format: .xlsm"},
        {folder_.write("plain", "a"), "Unsupported format: ."},
        {folder_.path("missing.tsv"), "Could not read file: No such file or directory (os error 2)"},
        {dir, "Could not read file: Is a directory (os error 21)"},
        {folder_.write("bad.txt", "a,b\n\xE9"), "UTF-8 decode error: incomplete utf-8 byte sequence from index 4"},
        {folder_.write("bad.csv", "a,b\n\xFF,x"), "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 4"},
    };
    for (const Case& c : cases) {
        auto table = load(config_for(c.path));
        ASSERT_FALSE(table.has_value()) << c.path;
        EXPECT_EQ(table.error(), c.message) << c.path;
    }
}

TEST_F(Load, CellsPointIntoTheBuffersTheTableKeeps) {
    FileConfig config = config_for(folder_.write("views.csv", "h,q\nplain,\"fo\"\"ld\"\n"));
    auto table = load(config);
    ASSERT_TRUE(table.has_value());
    auto kept = [&](const Cell& cell) {
        for (const auto& buffer : table->buffers()) {
            const char* begin = buffer->bytes.get();
            if (cell.text().data() >= begin && cell.text().data() + cell.text().size() <= begin + buffer->size) return true;
        }
        return false;
    };
    for (const auto& column : table->columns()) {
        for (const Cell& cell : column.cells) EXPECT_TRUE(kept(cell)) << cell.text();
    }
    EXPECT_EQ(shape_of(*table), (Shape{{"h", {"plain"}}, {"q", {"fo\"ld"}}}));
}

TEST_F(Load, SurvivesBadInput) {
    auto quotes = load_text("quotes.csv", std::string(9, '"'));
    ASSERT_TRUE(quotes.has_value());
    EXPECT_EQ(*quotes, (Shape{{"\"\"\"\"", {}}}));  // four folded pairs, never closed

    auto nul = load_text("nul.csv", "a\0,b\n\0,\n"s);
    ASSERT_TRUE(nul.has_value());
    EXPECT_EQ(*nul, (Shape{{"a\0"s, {"\0"s}}, {"b", {missing}}}));

    // A ragged, quote-riddled text of control characters still loads as a table.
    std::string binary;
    for (int i = 0; i < 5000; ++i) binary += static_cast<char>((i * 37 + i / 7) % 0x80);
    auto garbage = load_text("garbage.txt", binary, 0, true);
    ASSERT_TRUE(garbage.has_value() || garbage.error().starts_with("DataFrame build error: duplicate"));
}

TEST_F(Load, ReadsAVeryLargeField) {
    const std::size_t size = 100u << 20;
    std::string text = "id,blob\n1,\"";
    text.reserve(size + 64);
    while (text.size() < size) text += "x\"\"y,\n";
    text += "\"\n2,small\n";
    const std::size_t blob = text.size() - 11 - 10 - (text.size() - 11 - 10) / 6;
    auto table = load(config_for(folder_.write("big.csv", text)));
    text.clear();
    text.shrink_to_fit();
    ASSERT_TRUE(table.has_value()) << table.error();
    ASSERT_EQ(table->height(), 2u);
    EXPECT_EQ(table->columns()[1].cells[0].text().size(), blob);
    EXPECT_EQ(table->columns()[1].cells[0].text().substr(0, 10), "x\"y,\nx\"y,\n");
    EXPECT_EQ(table->columns()[1].cells[1].text(), "small");
}

}  // namespace
}  // namespace colvane

namespace colvane {
namespace {

// Workbook rows go through the same header split, blank-row filter, cell rule and exclusions.
TEST(LoadWorkbook, AppliesTheSameRulesToSheetRows) {
    for (std::string name : {"people.xlsx", "people.xls", "people.ods", "people_lo.xlsx"}) {
        SCOPED_TRACE(name);
        FileConfig config = config_for(std::string(COLVANE_FIXTURES) + "/workbooks/" + name);
        config.excludedColumns = {"Amount", "Flag"};
        auto all = load(config);
        ASSERT_TRUE(all.has_value()) << all.error();
        EXPECT_EQ(shape_of(*all), (Shape{{"Name", {"Alice", "Bob", missing, "Zo\xC3\xAB", "Big", "Tiny"}},
                                         {"Note", {"  spaced  ", missing, missing, "two\nlines", "#ERR:NA", "x_y"}}}));

        config.skipEmptyRows = true;
        config.headerRow = 2;  // Bob's row names the columns; the empty row below it is dropped
        config.excludedColumns = {};
        auto skipped = load(config);
        ASSERT_TRUE(skipped.has_value()) << skipped.error();
        ASSERT_EQ(skipped->names(), (std::vector<std::string>{"Bob", "12.5", "false", ""}));
        EXPECT_EQ(shape_of(*skipped)[0].second, (Column{"Zo\xC3\xAB", "Big", "Tiny"}));

        config.headerRow = 7;
        auto beyond = load(config);
        ASSERT_TRUE(beyond.has_value());
        EXPECT_EQ(beyond->width(), 0u);

        config.headerRow = 0;
        config.sheetIndex = 2;  // the empty sheet
        auto empty = load(config);
        ASSERT_TRUE(empty.has_value());
        EXPECT_EQ(empty->width(), 0u);

        config.sheetIndex = 3;
        EXPECT_EQ(failure_of(load(config)), "Sheet index 3 out of range");
    }
}

}  // namespace
}  // namespace colvane
