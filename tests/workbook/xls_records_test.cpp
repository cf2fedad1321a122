/*
 * Builds BIFF records byte by byte and checks how they are decoded at three levels: the number and
 * shared-string decoders called directly, whole sheets read through open_workbook, and the sector
 * chains of the container. For a whole sheet, the records are joined into a stream, wrapped in a
 * compound file, written to a temporary path and opened, and a RecordingSink collects the cells.
 * Positions and lengths inside the records have to agree with each other, so a change to one field
 * often means recomputing another.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "parse/workbook/biff_records.h"
#include "parse/workbook/compound_file.h"
#include "parse/workbook/workbook.h"
#include "biff_builders.h"
#include "recording_sink.h"

namespace colvane {
namespace {

using namespace colvane::testing;

// Reads sheet 0 of a workbook stream. If opening fails the result is empty; if reading fails, the
// cells delivered before the failure are still returned. The error is written only on failure, so
// the caller must pass in an empty string to be able to test it.
std::vector<RecordedCell> read_cells(const std::string& stream, std::string* error = nullptr) {
    auto path = write_temp_file("records.xls", make_compound_file(stream));
    auto reader = open_workbook(path);
    // Removed before the sheet is read: the open reader must not need the path again.
    std::filesystem::remove(path);
    if (!reader) {
        if (error) *error = reader.error();
        return {};
    }
    RecordingSink sink;
    auto read = (*reader)->read_sheet(0, sink);
    if (!read && error) *error = read.error();
    return sink.cells;
}

TEST(BiffRecords, RkNumbers) {
    // The low two bits of an RK value are flags: 2 marks an integer, 1 a division by 100. The
    // other 30 bits hold the value, hence the shift by two.
    RkValue integer = decode_rk((12345u << 2) | 2);
    EXPECT_TRUE(integer.is_integer);
    EXPECT_EQ(integer.integer, 12345);
    // The 30-bit field is signed, so decoding has to extend the sign; a logical shift would give a
    // large positive number.
    RkValue negative = decode_rk(static_cast<std::uint32_t>(-5 << 2) | 2);
    EXPECT_EQ(negative.integer, -5);
    // Both flags are set, so 1234 is divided by 100, and the result no longer counts as an
    // integer.
    RkValue cents = decode_rk((1234u << 2) | 3);
    EXPECT_FALSE(cents.is_integer);
    EXPECT_DOUBLE_EQ(cents.number, 12.34);
    // Without the integer flag the 30 bits are the top of a double whose remaining bits are zero.
    // 2.5 needs none of those low bits, so it survives exactly.
    RkValue floating = decode_rk(static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(2.5) >> 32));
    EXPECT_EQ(floating.number, 2.5);
}

TEST(BiffRecords, SharedStringsAcrossContinueRecords) {
    // "abc" compressed; "hello" wide, split after "he" into a CONTINUE whose flags byte says
    // compressed; a rich string with two runs and an extension block split across the records.
    std::string sst = u32s(3) + u32s(3) + u16s(3) + '\0' + "abc" + u16s(5) + '\x01' + std::string("h\0e\0", 4);
    // The leading zero is the new flags byte, after which "llo" takes one byte per character. In
    // the next string 0x0C announces both formatting runs and an extension: two runs of 4 bytes
    // and 3 extension bytes. The characters "xy" come before them, and "1234" is the first of the
    // two runs.
    std::string cont1 = std::string("\0llo", 4) + u16s(2) + '\x0C' + u16s(2) + u32s(3) + "xy" + "1234";
    // No flags byte here: one is repeated only when a break falls inside the characters, and this
    // break falls between formatting runs.
    std::string cont2 = "5678" + std::string("EXT", 3);
    std::vector<std::string_view> segments{sst, cont1, cont2};
    // The results are views, and "hello" is contiguous in none of the segments, so its joined text
    // needs storage that outlives them.
    TextArena arena;
    auto strings = read_sst(segments, arena);
    ASSERT_TRUE(strings.has_value()) << strings.error();
    EXPECT_EQ(*strings, (std::vector<std::string_view>{"abc", "hello", "xy"}));
}

TEST(BiffRecords, SharedStringCountOverstatedReadsTheStringsPresent) {
    // Writers overstate the count; nothing is reserved for it and the strings present are read.
    std::string sst = u32s(0xFFFFFFFF) + u32s(4000000000u) + u16s(1) + '\0' + "a";
    // The data ends just after a complete string, which finishes the table instead of counting as
    // a cut.
    std::vector<std::string_view> segments{sst};
    TextArena arena;
    auto strings = read_sst(segments, arena);
    ASSERT_TRUE(strings.has_value()) << strings.error();
    EXPECT_EQ(*strings, (std::vector<std::string_view>{"a"}));
}

TEST(XlsReader, CellRecordsAndKinds) {
    // The order of the XF records gives their indexes, which cell_header takes as its third
    // argument: 0 is general, 1 uses the custom format 164 defined here, and 2 uses built-in
    // format 46, an elapsed time.
    std::string globals = biff_record(biff::kFormat, u16s(164) + label_text("yyyy-mm-dd")) +
                          biff_record(biff::kXf, std::string(2, '\0') + u16s(0) + std::string(16, '\0')) +
                          biff_record(biff::kXf, std::string(2, '\0') + u16s(164) + std::string(16, '\0')) +
                          biff_record(biff::kXf, std::string(2, '\0') + u16s(46) + std::string(16, '\0')) +
                          biff_record(biff::kSst, u32s(1) + u32s(1) + u16s(6) + '\0' + "shared");
    // MULRK holds a row, a first column, pairs of XF index and RK value, then the last column:
    // columns 2 and 3 get 7 and 150/100 = 1.5. A FORMULA result is a double unless its last two
    // bytes are FF FF; then the first byte gives the type, and for booleans and errors the third
    // gives the value.
    std::string cells =
        biff_record(biff::kLabelSst, cell_header(0, 0) + u32s(0)) +
        biff_record(biff::kLabel, cell_header(0, 1) + label_text("label")) +
        biff_record(biff::kRk, cell_header(0, 2) + u32s((42u << 2) | 2)) +
        biff_record(biff::kNumber, cell_header(0, 3) + f64s(12.5)) +
        biff_record(biff::kNumber, cell_header(0, 4, 1) + f64s(45306.75)) +
        biff_record(biff::kRk, cell_header(0, 5, 2) + u32s((2u << 2) | 2)) +
        biff_record(biff::kBoolErr, cell_header(1, 0) + '\x01' + '\0') +
        biff_record(biff::kBoolErr, cell_header(1, 1) + '\x07' + '\x01') +
        biff_record(biff::kMulRk, u16s(1) + u16s(2) + u16s(0) + u32s((7u << 2) | 2) + u16s(0) + u32s((150u << 2) | 3) + u16s(3)) +
        biff_record(0x0201, cell_header(1, 4)) +  // BLANK: no value
        // FORMULA results: number, string (in the STRING record after it), boolean, error, empty string.
        biff_record(biff::kFormula, cell_header(2, 0) + f64s(3.0) + std::string(6, '\0')) +
        biff_record(biff::kFormula, cell_header(2, 1) + std::string("\0\0\0\0\0\0\xFF\xFF", 8) + std::string(6, '\0')) +
        biff_record(biff::kString, label_text("from formula")) +
        biff_record(biff::kFormula, cell_header(2, 2) + std::string("\x01\0\x01\0\0\0\xFF\xFF", 8) + std::string(6, '\0')) +
        biff_record(biff::kFormula, cell_header(2, 3) + std::string("\x02\0\x2A\0\0\0\xFF\xFF", 8) + std::string(6, '\0')) +
        biff_record(biff::kFormula, cell_header(2, 4) + std::string("\x03\0\0\0\0\0\xFF\xFF", 8) + std::string(6, '\0'));
    std::string error;
    auto got = read_cells(workbook_stream(globals, {{"S", cells}}), &error);
    ASSERT_TRUE(error.empty()) << error;
    struct Expected {
        std::uint32_t row, column;
        CellKind kind;
        const char* text;
    };
    // Cells are listed in record order. BLANK leaves no entry for row 1, column 4, while the
    // formula with an empty string does give a cell. A formula's 3.0 stays a Number though its
    // text is "3"; the RK integers are Integer.
    const Expected expected[] = {
        {0, 0, CellKind::Text, "shared"},  {0, 1, CellKind::Text, "label"},
        {0, 2, CellKind::Integer, "42"},   {0, 3, CellKind::Number, "12.5"},
        {0, 4, CellKind::DateTimeSerial, "45306.75"}, {0, 5, CellKind::DateTimeSerial, "2"},
        {1, 0, CellKind::Boolean, "true"}, {1, 1, CellKind::Error, "#ERR:Div0"},
        {1, 2, CellKind::Integer, "7"},    {1, 3, CellKind::Number, "1.5"},
        {2, 0, CellKind::Number, "3"},     {2, 1, CellKind::Text, "from formula"},
        {2, 2, CellKind::Boolean, "true"}, {2, 3, CellKind::Error, "#ERR:NA"},
        {2, 4, CellKind::Text, ""},
    };
    // Must stop the test on a mismatch, because the loop indexes both lists by the same count.
    ASSERT_EQ(got.size(), std::size(expected));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].row, expected[i].row) << i;
        EXPECT_EQ(got[i].column, expected[i].column) << i;
        EXPECT_EQ(got[i].kind, expected[i].kind) << i;
        EXPECT_EQ(got[i].text, expected[i].text) << i;
    }
    EXPECT_TRUE(got[5].is_duration);
}

TEST(XlsReader, FailuresNameTheCause) {
    struct Case {
        std::string stream;
        const char* error;
    };
    // Column 256 is the first past the 256 that BIFF8 allows, and the message counts from one,
    // hence 257. Index 9 fails because the globals hold no shared strings. The last NUMBER has a
    // cell header but no value; its expected text stops before the offset, which the prefix
    // comparison allows.
    const Case cases[] = {
        {workbook_stream(biff_record(biff::kFilePass, std::string(6, '\0')), {{"S", ""}}), "Xls error: workbook is encrypted"},
        {workbook_stream("", {{"S", biff_record(biff::kNumber, cell_header(0, 256) + f64s(1))}}),
         "cell at row 1, column 257 is beyond the sheet's limits"},
        {workbook_stream("", {{"S", biff_record(biff::kLabelSst, cell_header(0, 0) + u32s(9))}}),
         "shared string index 9 is out of range"},
        {workbook_stream("", {{"S", biff_record(biff::kNumber, cell_header(0, 0))}}), "record at offset "},
        {biff_record(0x0009, std::string(4, '\0')), "Xls error: workbook stream does not start with a BIFF5 or BIFF8 BOF record"},
    };
    for (const Case& c : cases) {
        std::string error;
        read_cells(c.stream, &error);
        EXPECT_TRUE(error.starts_with(c.error)) << error;
    }
}

TEST(XlsReader, Biff5Workbook) {
    // Excel 95: a "Book" stream, 8-bit strings in the workbook's code page (here Windows-1252).
    auto bof5 = [](std::uint16_t kind) { return biff_record(biff::kBof, u16s(0x0500) + u16s(kind) + std::string(4, '\0')); };
    // A BIFF5 label is a length and then the bytes, without the flags byte of BIFF8. In
    // Windows-1252 E9 is é and 80 is the euro sign, so the expected UTF-8 below is longer than the
    // input.
    std::string sheet = bof5(0x0010) + biff_record(biff::kLabel, cell_header(0, 0) + u16s(5) + "caf\xE9\x80") +
                        biff_record(biff::kNumber, cell_header(0, 1) + f64s(-2.5)) + eof();
    std::string name = "Alt\xE9";
    std::string globals_head = bof5(0x0005) + biff_record(biff::kCodePage, u16s(1252));
    // BOUNDSHEET stores where the sheet's BOF starts in the stream: the head, a 4-byte record
    // header, 7 bytes of fixed fields, the name, and the 4-byte EOF record. Here that is 18 + 4 +
    // 7 + 4 + 4 = 37. Adding a record before the sheet means adding its size here.
    std::size_t offset = globals_head.size() + 4 + 7 + name.size() + 4;
    std::string stream = globals_head +
                         biff_record(biff::kBoundSheet, u32s(static_cast<std::uint32_t>(offset)) + '\0' + '\0' +
                                                            static_cast<char>(name.size()) + name) +
                         eof() + sheet;
    auto path = write_temp_file("biff5.xls", make_compound_file(stream, "Book"));
    auto reader = open_workbook(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(reader.has_value()) << reader.error();
    EXPECT_EQ((*reader)->sheet_names(), (std::vector<std::string>{"Alt\xC3\xA9"}));
    RecordingSink sink;
    ASSERT_TRUE((*reader)->read_sheet(0, sink).has_value());
    ASSERT_EQ(sink.cells.size(), 2u);
    EXPECT_EQ(sink.cells[0].text, "caf\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(sink.cells[1].text, "-2.5");
}

TEST(CompoundFile, LoopingAndStraySectorChains) {
    std::string stream = workbook_stream("", {{"S", ""}});
    // The stream's sectors are 2..9; make the last point back to the first.
    struct Case {
        // Pairs of a sector and the next-sector value that replaces its own in the allocation
        // table.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> patch;
        const char* error;
    };
    // The loops are the last sector back to the first, a sector pointing at itself, and sector 1,
    // which lies outside the stream's own chain. 0xFFFFFFFF marks a free sector, not the end of a
    // chain, so meeting it halfway is an error like the out-of-range 100000.
    const Case cases[] = {
        {{{9, 2}}, "sector chain loops"},
        {{{2, 2}}, "sector chain loops"},
        {{{1, 1}}, "sector chain loops"},
        {{{5, 100000}}, "sector chain points outside the file"},
        {{{5, 0xFFFFFFFF}}, "sector chain points outside the file"},
    };
    for (const Case& c : cases) {
        auto file = CompoundFile::parse(make_compound_file(stream, "Workbook", c.patch));
        // A bad chain may show up while the container is parsed or only when the stream is read,
        // so the error is taken from whichever step fails.
        std::string error = file ? (file->read_stream("Workbook") ? "" : file->read_stream("Workbook").error())
                                 : file.error();
        EXPECT_EQ(error, c.error);
    }
    auto good = CompoundFile::parse(make_compound_file(stream));
    ASSERT_TRUE(good.has_value()) << good.error();
    auto read = good->read_stream("workbook");  // names compare without case
    ASSERT_TRUE(read.has_value()) << read.error();
    // Compared only over the original length, so that padding after the data does not matter.
    EXPECT_EQ(read->substr(0, stream.size()), stream);
    EXPECT_FALSE(good->has_stream("Book"));
}

}  // namespace
}  // namespace colvane
