// Opening an ODS workbook reads content.xml once: the table names and the cells of the sheet about
// to be read together. That sheet's read hands those cells over; every failure still comes at the
// step (open, or the read of one sheet) and in the words it came in when each step scanned on its
// own, whichever sheet the opening kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <optional>
#include <variant>

#include "parse/workbook/byte_source.h"
#include "parse/workbook/ods_content.h"
#include "parse/workbook/sheet_builder.h"
#include "recording_sink.h"

namespace colvane {
namespace {

using Texts = std::vector<std::vector<std::string>>;

std::string content(const std::string& tables) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           R"(<office:document-content xmlns:office="o" xmlns:table="t" xmlns:text="x"><office:body><office:spreadsheet>)" +
           tables + "</office:spreadsheet></office:body></office:document-content>";
}

std::string table(const std::string& name, const std::string& rows) {
    return "<table:table table:name=\"" + name + "\">" + rows + "</table:table>";
}

std::string text_row(const std::vector<std::string>& cells) {
    std::string row = "<table:table-row>";
    for (const std::string& c : cells) {
        row += "<table:table-cell office:value-type=\"string\"><text:p>" + c + "</text:p></table:table-cell>";
    }
    return row + "</table:table-row>";
}

class OdsFile {
public:
    explicit OdsFile(const std::string& content_xml)
        : path_(testing::write_temp_file(
              "reader.ods", testing::make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", false},
                                               {"content.xml", content_xml}}))) {}
    ~OdsFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The sheet's texts, or its failure description.
std::variant<Texts, std::string> read(WorkbookReader& reader, std::size_t index) {
    auto cells = read_sheet_cells(reader, index);
    if (!cells) return cells.error();
    Texts out;
    for (std::uint64_t i = 0; i < cells->height(); ++i) {
        auto row = cells->row(i);
        out.emplace_back(row.begin(), row.end());
    }
    return out;
}

const Texts kFirst = {{"a", "b"}, {"c", "d"}};
const Texts kSecond = {{"x"}};

TEST(OdsReader, TheSheetAboutToBeReadIsHandedOverOnceAndReadAgainAfter) {
    OdsFile file(content(table("One", text_row({"a", "b"}) + text_row({"c", "d"})) + table("Two", text_row({"x"})) +
                         "<table:table table:name=\"Three\"/>"));
    auto reader = open_workbook(file.path());
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ((*reader)->sheet_names(), (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_FALSE((*reader)->take_cells(1));
    auto kept = (*reader)->take_cells(0);
    ASSERT_TRUE(kept && *kept);
    EXPECT_EQ((**kept).height(), 2u);
    EXPECT_FALSE((*reader)->take_cells(0)) << "the kept cells are handed over once";

    auto again = open_workbook(file.path());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(read(**again, 0), (std::variant<Texts, std::string>(kFirst)));
    EXPECT_EQ(read(**again, 0), (std::variant<Texts, std::string>(kFirst)));  // scanned again
    EXPECT_EQ(read(**again, 1), (std::variant<Texts, std::string>(kSecond)));
    EXPECT_EQ(read(**again, 2), (std::variant<Texts, std::string>(Texts{})));

    // Another sheet read first lets the kept cells go: they are never held beside it.
    auto other_first = open_workbook(file.path());
    ASSERT_TRUE(other_first) << other_first.error();
    EXPECT_EQ(read(**other_first, 1), (std::variant<Texts, std::string>(kSecond)));
    EXPECT_FALSE((*other_first)->take_cells(0));
    EXPECT_EQ(read(**other_first, 0), (std::variant<Texts, std::string>(kFirst)));

    // Opened for the second sheet: its cells are the ones kept.
    auto second = open_workbook(file.path(), 1);
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE((*second)->take_cells(0));
    EXPECT_EQ(read(**second, 1), (std::variant<Texts, std::string>(kSecond)));
    EXPECT_FALSE((*second)->take_cells(1)) << "handed over by the read";
    EXPECT_EQ(read(**second, 0), (std::variant<Texts, std::string>(kFirst)));

    // Opened for its names alone, or for a sheet it lacks: nothing is kept.
    for (std::optional<std::size_t> sheet : {std::optional<std::size_t>(), std::optional<std::size_t>(7)}) {
        auto names = open_workbook(file.path(), sheet);
        ASSERT_TRUE(names) << names.error();
        EXPECT_EQ((*names)->sheet_names(), (std::vector<std::string>{"One", "Two", "Three"}));
        for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE((*names)->take_cells(i));
        EXPECT_EQ(read(**names, 1), (std::variant<Texts, std::string>(kSecond)));
    }
}

TEST(OdsReader, EachFailureComesAtTheStepItCameAtBefore) {
    const std::string second = table("Two", text_row({"x"}));
    const std::string bad_number =
        R"(<table:table-row><table:table-cell office:value-type="float" office:value="x"/></table:table-row>)";
    const std::string far_cell =
        R"(<table:table-row><table:table-cell table:number-columns-repeated="16384"/><table:table-cell office:value-type="float" office:value="1"/></table:table-row>)";
    // An element the quick scan leaves to expat (a name outside ASCII): names and cells are found
    // the way they were before.
    const std::string foreign = "<x:\xC3\xA9l\xC3\xA9ment/>";
    struct Case {
        std::string tables;
        std::string open_error;  // "" when it opens
        std::variant<Texts, std::string> first, second;
    };
    const Case cases[] = {
        {table("One", text_row({"a", "b"}) + text_row({"c", "d"})) + second, "", kFirst, kSecond},
        // A table after the first that is broken: the open fails, as the light name scan made it.
        {table("One", text_row({"a"})) + "<table:table table:name=\"Two\"><table:table-row></table:table>",
         "Ods error: content.xml: mismatched tag at line 1", {}, {}},
        {table("One", bad_number) + "<table:table table:name=\"Two\"><table:table-row></table:table>",
         "Ods error: content.xml: mismatched tag at line 1", {}, {}},
        // The first table's cells fail: only its read says so, the other sheets stay readable.
        {table("One", bad_number) + second, "", "Ods error: content.xml: invalid number 'x'", kSecond},
        {table("One", far_cell) + second, "", "Ods error: content.xml: a cell lies beyond the sheet's last column", kSecond},
        {table("One", bad_number) + table("Two", foreign + text_row({"x"})), "", "Ods error: content.xml: invalid number 'x'",
         kSecond},
        {table("One", foreign + text_row({"a", "b"}) + text_row({"c", "d"})) + second, "", kFirst, kSecond},
    };
    for (const Case& c : cases) {
        OdsFile file(content(c.tables));
        // Whichever sheet the opening keeps (or none), the same answers at the same steps.
        for (std::optional<std::size_t> sheet : {std::optional<std::size_t>(0), std::optional<std::size_t>(1),
                                                 std::optional<std::size_t>()}) {
            const std::string label = c.tables + (sheet ? ", opened for sheet " + std::to_string(*sheet) : ", names");
            auto reader = open_workbook(file.path(), sheet);
            if (!c.open_error.empty()) {
                ASSERT_FALSE(reader) << label;
                EXPECT_EQ(reader.error(), c.open_error) << label;
                continue;
            }
            ASSERT_TRUE(reader) << label << ": " << reader.error();
            EXPECT_EQ((*reader)->sheet_names(), (std::vector<std::string>{"One", "Two"})) << label;
            // The kept sheet first, as a probe or a merge reads it.
            const std::size_t kept = sheet.value_or(0);
            EXPECT_EQ(read(**reader, kept), kept == 0 ? c.first : c.second) << label;
            EXPECT_EQ(read(**reader, 1 - kept), kept == 0 ? c.second : c.first) << label;
            EXPECT_EQ(read(**reader, kept), kept == 0 ? c.first : c.second) << label << " (read again)";
        }
    }
}

// A sink that runs out of memory at its first cell.
class ExhaustedSink final : public CellSink {
public:
    Result<void> add(std::uint32_t, std::uint32_t, const WorkbookCell&, bool) override { throw std::bad_alloc(); }
    void restart() override { ++restarts; }
    int restarts = 0;
};

TEST(OdsReader, RunningOutOfMemoryInTheFirstTableKeepsTheNames) {
    const std::string xml = content(table("One", text_row({"a"})) + table("Two", text_row({"x"})));
    MemorySource source(xml);
    ExhaustedSink sink;
    auto opening = read_ods_names_and_table(source, 0, sink);
    ASSERT_TRUE(opening) << opening.error();
    EXPECT_EQ(opening->names, (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(opening->table_error, std::string(kWorkbookOutOfMemory));
    EXPECT_EQ(sink.restarts, 1) << "the cells made so far are let go";
}

}  // namespace
}  // namespace colvane
