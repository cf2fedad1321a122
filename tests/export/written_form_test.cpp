// The written-form reader (each record's fields, or only where it ends, how many fields it has and
// where some delimiters stand) against a byte-by-byte reading of its definition: every text of a
// few bytes of the marks that matter, and long texts where records cross the 64-byte blocks and the
// stretches marked at once, each read as the row writer reads them (record after record, blank
// lines skipped, a record not in written form passed over) and from every start afresh.
#include "export/written_form.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace colvane {
namespace {

struct Record {
    std::vector<std::string_view> fields;
    std::size_t end = 0;
    bool operator==(const Record&) const = default;
};

// The definition, a byte at a time.
std::optional<Record> reference(std::string_view text, std::size_t start, char delimiter) {
    Record r;
    std::size_t p = start;
    for (;;) {
        std::size_t stop = p;
        if (p < text.size() && text[p] == '"') {
            bool needs_quotes = false;
            std::size_t q = p + 1;
            for (;; ++q) {
                if (q >= text.size()) return std::nullopt;
                const char c = text[q];
                if (c == '"') {
                    if (q + 1 < text.size() && text[q + 1] == '"') {
                        needs_quotes = true;
                        ++q;
                        continue;
                    }
                    break;
                }
                if (c == delimiter || c == '\r' || c == '\n') needs_quotes = true;
            }
            stop = q + 1;
            if (!needs_quotes) return std::nullopt;
        } else {
            while (stop < text.size() && text[stop] != delimiter && text[stop] != '\n') {
                if (text[stop] == '"' || text[stop] == '\r') return std::nullopt;
                ++stop;
            }
        }
        if (stop >= text.size()) return std::nullopt;
        r.fields.push_back(text.substr(p, stop - p));
        if (text[stop] == '\n') {
            r.end = stop;
            return r;
        }
        if (text[stop] != delimiter) return std::nullopt;
        p = stop + 1;
    }
}

std::optional<Record> read(WrittenForm& form, std::size_t start) {
    Record r;
    std::span<const std::string_view> fields;
    if (!form.read(start, fields, r.end)) return std::nullopt;
    r.fields.assign(fields.begin(), fields.end());
    return r;
}

// The same through read_line: where the record ends, its field count, and where its delimiters
// 0 and 2 stand when it has them.
struct Line {
    std::size_t end = 0, fields = 0;
    std::vector<std::size_t> delimiters;
    bool operator==(const Line&) const = default;
};

const std::vector<std::size_t> kWanted{0, 2};

std::optional<Line> line_of(std::string_view text, const std::optional<Record>& record) {
    if (!record) return std::nullopt;
    Line line{record->end, record->fields.size(), {}};
    for (std::size_t w : kWanted) {
        if (w + 1 < record->fields.size()) {
            const std::string_view before = record->fields[w];
            line.delimiters.push_back(static_cast<std::size_t>(before.data() + before.size() - text.data()));
        }
    }
    return line;
}

std::optional<Line> read_line(WrittenForm& form, std::size_t start) {
    Line line;
    std::size_t found[2];
    if (!form.read_line(start, kWanted, found, line.end, line.fields)) return std::nullopt;
    for (std::size_t k = 0; k < kWanted.size(); ++k) {
        if (kWanted[k] + 1 < line.fields) line.delimiters.push_back(found[k]);
    }
    return line;
}

std::size_t skip_line_ends(std::string_view text, std::size_t p) {
    while (p < text.size() && (text[p] == '\n' || text[p] == '\r')) ++p;
    return p;
}

// Reads `text` as the row writer does, and from every start afresh; answers the records read in
// written form.
std::size_t expect_as_defined(std::string_view text, char delimiter) {
    std::size_t records = 0;
    WrittenForm in_order(text, delimiter);
    WrittenForm lines_in_order(text, delimiter);
    for (std::size_t start = skip_line_ends(text, 0); start < text.size();) {
        const auto expected = reference(text, start, delimiter);
        const auto got = read(in_order, start);
        EXPECT_EQ(got, expected) << "record at " << start << " of \"" << text << "\"";
        EXPECT_EQ(read_line(lines_in_order, start), line_of(text, expected)) << "line at " << start << " of \"" << text << "\"";
        if (::testing::Test::HasFailure()) return records;
        std::size_t next = start + 1;
        if (expected) {
            ++records;
            next = expected->end + 1;
        } else if (const auto lf = text.find('\n', start); lf != std::string_view::npos) {
            next = lf + 1;  // as if the record were read as cells, up to some line end
        }
        start = skip_line_ends(text, next);
    }
    for (std::size_t start = 0; start <= text.size(); ++start) {
        WrittenForm afresh(text, delimiter);
        const auto expected = reference(text, start, delimiter);
        EXPECT_EQ(read(afresh, start), expected) << "from " << start << " of \"" << text << "\"";
        WrittenForm lines_afresh(text, delimiter);
        EXPECT_EQ(read_line(lines_afresh, start), line_of(text, expected)) << "line from " << start << " of \"" << text << "\"";
    }
    return records;
}

TEST(WrittenForm, EveryShortTextReadsAsDefined) {
    const std::string alphabet = "a,\"\r\n";
    std::size_t records = 0;
    for (std::size_t length = 1; length <= 7; ++length) {
        std::vector<std::size_t> digits(length, 0);
        for (;;) {
            std::string text;
            for (std::size_t d : digits) text += alphabet[d];
            records += expect_as_defined(text, ',');
            if (::testing::Test::HasFailure()) return;
            std::size_t i = 0;
            while (i < length && ++digits[i] == alphabet.size()) digits[i++] = 0;
            if (i == length) break;
        }
    }
    EXPECT_GT(records, 10000u);  // the texts do hold records in written form
}

TEST(WrittenForm, LongTextsReadAsDefinedAcrossBlocksAndStretches) {
    std::mt19937 random(7);
    // Mostly plain bytes, with quoted fields that need their quotes or not, CR LF line ends,
    // blank lines and fields running over many blocks.
    const std::vector<std::string> pieces{"abc", "12.5", "\t", "\"x\ty\"", "\"plain\"", "\"a\"\"b\"", "\"l\nm\"",
                                          "\r\n", "\n\n", "\"", "q\"r", std::string(150, 'w'),
                                          "\"" + std::string(90, 'v') + "\tz\""};
    std::discrete_distribution<std::size_t> pick{20, 20, 30, 4, 2, 2, 2, 1, 1, 0.2, 0.2, 1, 1};
    for (int round = 0; round < 4; ++round) {
        std::string text;
        while (text.size() < 40000) {
            text += pieces[pick(random)];
            if (random() % 6 == 0) text += '\n';
        }
        text += '\n';
        WrittenForm in_order(text, '\t');
        WrittenForm lines_in_order(text, '\t');
        std::size_t records = 0;
        for (std::size_t start = skip_line_ends(text, 0); start < text.size();) {
            const auto expected = reference(text, start, '\t');
            ASSERT_EQ(read(in_order, start), expected) << "round " << round << ", record at " << start;
            ASSERT_EQ(read_line(lines_in_order, start), line_of(text, expected)) << "round " << round << ", line at " << start;
            std::size_t next = expected ? expected->end + 1 : text.find('\n', start) + 1;
            records += expected.has_value();
            start = skip_line_ends(text, next);
        }
        EXPECT_GT(records, 500u);
        for (std::size_t start = 0; start < text.size(); start += 97) {
            WrittenForm afresh(text, '\t');
            ASSERT_EQ(read(afresh, start), reference(text, start, '\t')) << "round " << round << ", from " << start;
        }
    }
}

}  // namespace
}  // namespace colvane
