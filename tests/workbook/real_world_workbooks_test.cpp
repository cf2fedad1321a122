// Shapes that real workbooks take and that the format documents leave out or get wrong: each
// case is a small file of our own with the shape a published workbook has.
#include <gtest/gtest.h>

#include <filesystem>

#include "biff_builders.h"
#include "parse/probe.h"
#include "parse/workbook/xlsx_parts.h"
#include "recording_sink.h"

namespace colvane {
namespace {

using namespace colvane::testing;

std::vector<std::string> texts(const std::vector<RecordedCell>& cells) {
    std::vector<std::string> out;
    for (const RecordedCell& cell : cells) out.push_back(cell.text);
    return out;
}

// The cells of sheet `sheet` of a compound file written to disk, or the failure.
std::vector<RecordedCell> xls_cells(const std::string& file_bytes, std::size_t sheet, std::string* error,
                                    std::vector<std::string>* names = nullptr) {
    auto path = write_temp_file("real.xls", file_bytes);
    auto reader = open_workbook(path);
    std::filesystem::remove(path);
    if (!reader) {
        *error = reader.error();
        return {};
    }
    if (names) *names = (*reader)->sheet_names();
    RecordingSink sink;
    auto read = (*reader)->read_sheet(sheet, sink);
    if (!read) *error = read.error();
    return sink.cells;
}

TEST(RealWorldXlsx, InlineStringCellIsItsInlineTextAloneEvenWithAValue) {
    struct Case {
        const char* cell;
        const char* text;
    };
    const Case cases[] = {
        {R"(<c r="A1" t="inlineStr"><v>1.0</v><is><t>1.</t></is></c>)", "1."},
        {R"(<c r="A1" t="inlineStr"><is><t>a</t></is><v>9</v></c>)", "a"},
        {R"(<c r="A1" t="inlineStr"><v>x</v><is><r><t>b</t></r><r><t xml:space="preserve"> c</t></r></is></c>)", "b c"},
        {R"(<c r="A1" t="inlineStr"><is><t>only</t></is></c>)", "only"},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        std::string xml = std::string(R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1">)") +
                          c.cell + "</row></sheetData></worksheet>";
        auto read = read_xlsx_sheet(xml, SharedStrings{}, {}, sink);
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(texts(sink.cells), (std::vector<std::string>{c.text})) << c.cell;
    }
}

TEST(RealWorldXlsx, EncryptedWorkbookSaysSo) {
    // A password-protected XLSX is a compound file holding the encrypted package.
    auto path = write_temp_file("secret.xlsx", make_compound_file(std::string(5000, 'x'), "EncryptedPackage"));
    auto meta = parse_file(path);
    std::filesystem::remove(path);
    ASSERT_FALSE(meta.has_value());
    EXPECT_EQ(meta.error(), "Could not open file: Xlsx error: workbook is encrypted");
}

// A version-3 compound file whose directory is a tree: the root holds the stream "Book" and the
// storage "MBD0001" (an embedded OLE object) holding a stream "Workbook" of its own.
std::string compound_with_embedded_workbook(std::string book, std::string embedded) {
    book.resize(std::max<std::size_t>(4096, (book.size() + 511) / 512 * 512), '\0');
    embedded.resize(std::max<std::size_t>(4096, (embedded.size() + 511) / 512 * 512), '\0');
    std::uint32_t book_sectors = static_cast<std::uint32_t>(book.size() / 512);
    std::uint32_t embedded_sectors = static_cast<std::uint32_t>(embedded.size() / 512);
    std::string file = make_compound_file("", "unused");  // header, FAT and directory sectors to rewrite
    file.resize(512 * 3);
    std::vector<std::uint32_t> fat(128, 0xFFFFFFFF);
    fat[0] = 0xFFFFFFFD;
    fat[1] = 0xFFFFFFFE;
    std::uint32_t next = 2;
    auto chain = [&](std::uint32_t count) {
        std::uint32_t start = next;
        for (std::uint32_t i = 0; i < count; ++i) fat[next + i] = i + 1 == count ? 0xFFFFFFFE : next + i + 1;
        next += count;
        return start;
    };
    std::uint32_t book_start = chain(book_sectors);
    std::uint32_t embedded_start = chain(embedded_sectors);
    std::string fat_sector;
    for (std::uint32_t v : fat) put32(fat_sector, v);
    std::string directory = compound_entry("Root Entry", 5, 0xFFFFFFFF, 1, 0xFFFFFFFE, 0) +
                            compound_entry("Book", 2, 2, 0xFFFFFFFF, book_start, static_cast<std::uint32_t>(book.size())) +
                            compound_entry("MBD0001", 1, 0xFFFFFFFF, 3, 0, 0) +
                            compound_entry("Workbook", 2, 0xFFFFFFFF, 0xFFFFFFFF, embedded_start,
                                  static_cast<std::uint32_t>(embedded.size()));
    return file.substr(0, 512) + fat_sector + directory + book + embedded;
}

TEST(RealWorldXls, WorkbookIsTheRootStorageStreamNotAnEmbeddedObjects) {
    auto bof5 = [](std::uint16_t kind) { return biff_record(biff::kBof, u16s(0x0500) + u16s(kind) + std::string(4, '\0')); };
    std::string name = "Root sheet";
    std::string globals_head = bof5(0x0005);
    std::size_t offset = globals_head.size() + 4 + 7 + name.size() + 4;
    std::string book = globals_head +
                       biff_record(biff::kBoundSheet, u32s(static_cast<std::uint32_t>(offset)) + '\0' + '\0' +
                                                          static_cast<char>(name.size()) + name) +
                       eof() + bof5(0x0010) + biff_record(biff::kNumber, cell_header(0, 0) + f64s(411)) + eof();
    std::string embedded = workbook_stream("", {{"Embedded", biff_record(biff::kNumber, cell_header(0, 0) + f64s(1))}});
    std::string error;
    std::vector<std::string> names;
    auto cells = xls_cells(compound_with_embedded_workbook(book, embedded), 0, &error, &names);
    EXPECT_EQ(error, "");
    EXPECT_EQ(names, (std::vector<std::string>{"Root sheet"}));
    EXPECT_EQ(texts(cells), (std::vector<std::string>{"411"}));
}

TEST(RealWorldXls, SharedStringTableDeclaringMoreStringsThanItHolds) {
    // The header says five strings; two are there. Cells using them read; one beyond them fails.
    std::string sst = biff_record(biff::kSst, u32s(9) + u32s(5) + label_text("one") + label_text("two"));
    std::string stream = workbook_stream(sst, {{"Good", biff_record(biff::kLabelSst, cell_header(0, 0) + u32s(1)) +
                                                            biff_record(biff::kLabelSst, cell_header(0, 1) + u32s(0))},
                                               {"Bad", biff_record(biff::kLabelSst, cell_header(0, 0) + u32s(2))}});
    std::string error;
    EXPECT_EQ(texts(xls_cells(make_compound_file(stream), 0, &error)), (std::vector<std::string>{"two", "one"}));
    EXPECT_EQ(error, "");
    xls_cells(make_compound_file(stream), 1, &error);
    EXPECT_EQ(error, "shared string index 2 is out of range");
}

TEST(RealWorldXls, LabelRecordsWithoutTheFlagsByte) {
    // An empty label and "AAA" written without the flags byte, beside an ordinary label.
    std::string sheet = biff_record(biff::kLabel, cell_header(0, 0) + u16s(0)) +
                        biff_record(biff::kLabel, cell_header(0, 2) + u16s(3) + "AAA") +
                        biff_record(biff::kLabel, cell_header(0, 3) + label_text("ok")) +
                        biff_record(biff::kLabel, cell_header(0, 4) + u16s(2) + '\x01' + std::string("\x16\x04\x43\x04", 4));
    std::string error;
    auto cells = xls_cells(make_compound_file(workbook_stream("", {{"S", sheet}})), 0, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(texts(cells), (std::vector<std::string>{"", "AAA", "ok", "\xD0\x96\xD1\x83"}));
}

TEST(RealWorldXls, EmptyContinueRecordsInsideTheSharedStringTable) {
    // "hello" breaks after "he"; an empty CONTINUE comes before the rest, another between strings
    // and one at the very end.
    std::string sst = u32s(2) + u32s(2) + u16s(5) + '\0' + "he";
    std::string rest = std::string(1, '\0') + "llo";
    std::string second = u16s(1) + '\0' + "z";
    std::vector<std::string_view> segments{sst, "", rest, "", second, ""};
    TextArena arena;
    auto strings = read_sst(segments, arena);
    ASSERT_TRUE(strings.has_value()) << strings.error();
    EXPECT_EQ(*strings, (std::vector<std::string_view>{"hello", "z"}));

    // A record that ends in the middle of a wide character: the lone byte is left over and the
    // string goes on in the next record.
    std::string odd = u32s(1) + u32s(1) + u16s(2) + '\x01' + std::string("a\0b", 3);
    std::string odd_rest = '\x01' + std::string("c\0", 2);
    std::vector<std::string_view> odd_segments{odd, odd_rest};
    strings = read_sst(odd_segments, arena);
    ASSERT_TRUE(strings.has_value()) << strings.error();
    EXPECT_EQ(*strings, (std::vector<std::string_view>{"ac"}));

    // The same through a workbook stream.
    std::string globals = biff_record(biff::kSst, sst) + biff_record(biff::kContinue, "") +
                          biff_record(biff::kContinue, rest) + biff_record(biff::kContinue, "") +
                          biff_record(biff::kContinue, second);
    std::string error;
    auto cells = xls_cells(make_compound_file(workbook_stream(globals, {{"S", biff_record(biff::kLabelSst, cell_header(0, 0) + u32s(0)) +
                                                                            biff_record(biff::kLabelSst, cell_header(0, 1) + u32s(1))}})),
                           0, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(texts(cells), (std::vector<std::string>{"hello", "z"}));
}

TEST(RealWorldXls, Biff5TextInTheWorkbooksCodePage) {
    auto bof5 = [](std::uint16_t kind) { return biff_record(biff::kBof, u16s(0x0500) + u16s(kind) + std::string(4, '\0')); };
    struct Case {
        std::uint16_t code_page;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {1251, "\xC6\xF3\xEA", "\xD0\x96\xD1\x83\xD0\xBA"},        // Жук
        {1253, "\xE1\xE2\xE3", "\xCE\xB1\xCE\xB2\xCE\xB3"},        // αβγ
        {932, "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},     // 日本 (two bytes a character)
        {1252, "caf\xE9\x80", "caf\xC3\xA9\xE2\x82\xAC"},         // café€
        {1251, "\x98", "\xEF\xBF\xBD"},                            // a byte 1251 leaves undefined
    };
    for (const Case& c : cases) {
        std::string name = c.bytes;  // the sheet name is in the code page too
        std::string globals_head = bof5(0x0005) + biff_record(biff::kCodePage, u16s(c.code_page));
        std::size_t offset = globals_head.size() + 4 + 7 + name.size() + 4;
        std::string stream = globals_head +
                             biff_record(biff::kBoundSheet, u32s(static_cast<std::uint32_t>(offset)) + '\0' + '\0' +
                                                                static_cast<char>(name.size()) + name) +
                             eof() + bof5(0x0010) +
                             biff_record(biff::kLabel, cell_header(0, 0) + u16s(static_cast<std::uint32_t>(c.bytes.size())) + c.bytes) +
                             eof();
        std::string error;
        std::vector<std::string> names;
        auto cells = xls_cells(make_compound_file(stream, "Book"), 0, &error, &names);
        EXPECT_EQ(error, "") << c.code_page;
        EXPECT_EQ(names, (std::vector<std::string>{c.text})) << c.code_page;
        EXPECT_EQ(texts(cells), (std::vector<std::string>{c.text})) << c.code_page;
    }
}

TEST(RealWorldXls, LongFormulaTextGoesOnInContinueRecords) {
    // 8,000 one-byte characters in the STRING record, then 2,000 two-byte ones in a CONTINUE
    // record that opens with its own flags byte.
    std::string wide;
    for (int i = 0; i < 2000; ++i) wide += std::string("\x16\x04", 2);  // Ж
    std::string sheet = biff_record(biff::kFormula, cell_header(0, 0) + std::string("\0\0\0\0\0\0\xFF\xFF", 8) + std::string(6, '\0')) +
                        biff_record(biff::kString, u16s(10000) + '\0' + std::string(8000, 'a')) +
                        biff_record(biff::kContinue, '\x01' + wide) +
                        biff_record(biff::kNumber, cell_header(0, 1) + f64s(2));
    std::string error;
    auto cells = xls_cells(make_compound_file(workbook_stream("", {{"S", sheet}})), 0, &error);
    EXPECT_EQ(error, "");
    std::string expected = std::string(8000, 'a');
    for (int i = 0; i < 2000; ++i) expected += "\xD0\x96";
    EXPECT_EQ(texts(cells), (std::vector<std::string>{expected, "2"}));
}

}  // namespace
}  // namespace colvane
