// Which texts become number cells with "Write numbers as numbers", and that they read back as the
// very same texts with our reader and as numbers with openpyxl, while everything else stays text.
#include "export/number_cell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dataframe/load.h"
#include "export/export_support.h"
#include "export/result_writer.h"
#include "merge/test_tables.h"

namespace colvane {
namespace {

using namespace colvane::testing;

struct NumberCase {
    const char* text;
    bool number;
};

const std::vector<NumberCase> kCases{
    // plain numbers
    {"0", true}, {"42", true}, {"-7", true}, {"3.25", true}, {"-0.5", true}, {"0.001", true},
    {"123456789012345", true},        // 15 digits
    {"-12345678901234.5", true},      // 15 significant digits with a fraction
    {"0.000000000000000000001", true},  // many leading zeros, one significant digit
    {"100000", true},
    // leading zeros: codes and ZIP codes
    {"00123", false}, {"01", false}, {"00", false}, {"-01", false}, {"00.5", false},
    // IDs and very long numbers
    {"1234567890123456", false},      // 16 digits
    {"1000000000000000", false},      // 16 digits, trailing zeros count
    {"12345678901234567890123456789", false},
    {"0.1234567890123456", false},    // 16 significant digits
    // texts that would not read back the same
    {"-0", false}, {"-0.0", false}, {"1.50", false}, {"1.0", false}, {"1.", false}, {".5", false},
    {"-.5", false},
    // other spellings
    {"1e5", false}, {"1E5", false}, {"+5", false}, {"1,000", false}, {"1 000", false}, {" 5", false},
    {"5 ", false}, {"0x1F", false}, {"-", false}, {"", false}, {"1.2.3", false}, {"12a", false},
    {"inf", false}, {"NaN", false}, {"١٢", false},
};

TEST(NumberCell, OnlyPlainNumbersThatReadBackTheSame) {
    for (const NumberCase& c : kCases) EXPECT_EQ(writes_as_number(c.text), c.number) << c.text;
}

TEST(NumberCell, WorkbookKeepsEveryTextAndStoresNumbersAsNumbers) {
    Texts texts;
    for (const NumberCase& c : kCases) texts.push_back(std::string(c.text));
    TempDir dir;
    const std::string path = dir.file("numbers.xlsx");
    ExportSettings settings = settings_for(path, "xlsx", true);
    settings.numbersAsNumbers = true;
    ASSERT_TRUE(write_result(table_of({{"2024", texts}}), settings, {}).has_value());

    // Our reader gives back each text exactly (an empty text comes back missing, as always).
    auto loaded = load(config_of(path));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ASSERT_EQ(loaded->height(), kCases.size());
    EXPECT_EQ(loaded->names(), std::vector<std::string>{"2024"});  // a name stays text
    for (std::size_t r = 0; r < kCases.size(); ++r) {
        const Cell cell = loaded->columns()[0].cells[r];
        EXPECT_EQ(cell.text(), kCases[r].text) << r;
    }

    // openpyxl: numbers as numbers of the same value, the rest as the same text.
    Json seen = read_with_openpyxl(path);
    ASSERT_TRUE(seen.is_object());
    const Json& cells = seen["cells"];
    EXPECT_EQ(cells[0], Json::array({1, 1, "2024", "s"}));
    std::size_t next = 1;
    for (std::size_t r = 0; r < kCases.size(); ++r) {
        const NumberCase& c = kCases[r];
        if (std::string(c.text).empty()) continue;
        ASSERT_LT(next, cells.size());
        const Json& cell = cells[next++];
        EXPECT_EQ(cell[0], r + 2) << c.text;
        if (c.number) {
            EXPECT_EQ(cell[3], "n") << c.text;
            ASSERT_TRUE(cell[2].is_number()) << c.text;
            EXPECT_EQ(cell[2].get<double>(), std::stod(c.text)) << c.text;
        } else {
            EXPECT_EQ(cell[3], "s") << c.text;
            EXPECT_EQ(cell[2], c.text) << c.text;
        }
    }
    EXPECT_EQ(next, cells.size());
    EXPECT_FALSE(seen["styled"].get<bool>());
}

TEST(NumberCell, OffOrWithoutNumbersTheWorkbookIsTheSame) {
    TempDir dir;
    const StringTable words = table_of({{"A", {"x", "00123", "1.50", kMissing}}, {"B", {"-0", "", "1e5", "+1"}}});
    const StringTable mixed = table_of({{"A", {"x", "42"}}});
    auto bytes = [&](const StringTable& table, bool numbers) {
        const std::string path = dir.file("out.xlsx");
        ExportSettings settings = settings_for(path, "xlsx", true);
        settings.numbersAsNumbers = numbers;
        EXPECT_TRUE(write_result(table, settings, {}).has_value());
        std::string out = read_text(path);
        std::filesystem::remove(path);
        return out;
    };
    EXPECT_EQ(bytes(words, true), bytes(words, false));
    EXPECT_NE(bytes(mixed, true), bytes(mixed, false));
    // Delimited output has no cell kinds: the option changes nothing.
    for (const char* format : {"csv", "tsv"}) {
        ExportSettings on = settings_for(dir.file("a"), format, true), off = settings_for(dir.file("b"), format, true);
        on.numbersAsNumbers = true;
        ASSERT_TRUE(write_result(mixed, on, {}).has_value());
        ASSERT_TRUE(write_result(mixed, off, {}).has_value());
        EXPECT_EQ(read_text(dir.file("a")), read_text(dir.file("b"))) << format;
    }
}

}  // namespace
}  // namespace colvane
