// Small files that declare far more than they hold: each ends in a clear message, or in a read
// whose memory follows the cells really there, never in an allocation the file's numbers size.
#include <gtest/gtest.h>

#include <filesystem>
#include <new>

#include "parse/probe.h"
#include "parse/workbook/sheet_builder.h"
#include "parse/workbook/workbook_branch.h"
#include "recording_sink.h"

namespace colvane {
namespace {

using namespace colvane::testing;

class TempFile {
public:
    TempFile(const std::string& name, const std::string& bytes) : path_(write_temp_file(name, bytes)) {}
    ~TempFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string probe_error(const std::string& name, const std::string& bytes) {
    TempFile file(name, bytes);
    auto meta = parse_file(file.path());
    return meta ? "" : meta.error();
}

// Overwrites 4 bytes at `field` of the first local header (0x04034b50) or central directory
// entry (0x02014b50) of a zip.
void patch32(std::string& zip, std::uint32_t signature, std::size_t field, std::uint32_t value) {
    std::string marker;
    put32(marker, signature);
    std::size_t at = zip.find(marker);
    ASSERT_NE(at, std::string::npos);
    std::string bytes;
    put32(bytes, value);
    zip.replace(at + field, 4, bytes);
}
constexpr std::uint32_t kLocal = 0x04034b50;
constexpr std::uint32_t kCentral = 0x02014b50;

const std::string kContent =
    R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet><table:table table:name="T"><table:table-row><table:table-cell office:value-type="string"><text:p>a</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet></office:body></office:document-content>)";

TEST(HostileWorkbooks, DeclaredCompressedSizesBeyondTheArchive) {
    for (bool deflate : {true, false}) {
        std::string zip = make_zip({{"content.xml", kContent, deflate}});
        patch32(zip, kCentral, 20, 0xFFFFFFF0u);  // compressed size
        if (!deflate) patch32(zip, kCentral, 24, 0xFFFFFFF0u);  // a stored entry's sizes agree
        EXPECT_EQ(probe_error("declared.ods", zip),
                  "Could not open file: Ods error: content.xml declares 4294967280 compressed bytes, more than the " +
                      std::to_string(zip.size()) + " bytes of the archive")
            << deflate;
    }
}

TEST(HostileWorkbooks, Zip64SizeOfTwoToTheSixtySecond) {
    // The central directory entry says 0xFFFFFFFF and a ZIP64 extra field gives 2^62.
    std::string zip = make_zip({{"content.xml", kContent, false}});
    std::string marker;
    put32(marker, kCentral);
    std::size_t central = zip.find(marker);
    std::string extra;
    put16(extra, 0x0001);
    put16(extra, 8);
    put32(extra, 0);
    put32(extra, 0x40000000u);  // high half of 2^62
    std::string name_length = zip.substr(central + 28, 2);
    zip.replace(central + 30, 2, std::string("\x0C\x00", 2));  // extra field length 12
    zip.insert(central + 46 + static_cast<unsigned char>(name_length[0]), extra);
    patch32(zip, kCentral, 20, 0xFFFFFFFFu);
    // The end record's directory size grows by the extra field.
    std::string end_marker;
    put32(end_marker, 0x06054b50);
    std::size_t end = zip.rfind(end_marker);
    std::uint32_t directory_size = static_cast<unsigned char>(zip[end + 12]) | (static_cast<unsigned char>(zip[end + 13]) << 8);
    std::string size_bytes;
    put32(size_bytes, directory_size + 12);
    zip.replace(end + 12, 4, size_bytes);
    std::string error = probe_error("zip64.ods", zip);
    EXPECT_TRUE(error.starts_with("Could not open file: Ods error: ")) << error;
}

TEST(HostileWorkbooks, StoredEntryWithAWrongChecksum) {
    std::string zip = make_zip({{"content.xml", kContent, false}});
    patch32(zip, kLocal, 14, 0x12345678u);
    patch32(zip, kCentral, 16, 0x12345678u);
    EXPECT_EQ(probe_error("badcrc.ods", zip), "Could not open file: Ods error: content.xml fails its checksum");
}

std::string two_far_cells_xlsx() {
    const std::string rels =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";
    return make_zip({{"xl/workbook.xml", R"(<workbook><sheets><sheet name="S1" r:id="rId1"/></sheets></workbook>)"},
                     {"xl/_rels/workbook.xml.rels", rels},
                     {"xl/worksheets/sheet1.xml",
                      R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c></row>)"
                      R"(<row r="1048576"><c r="XFD1048576"><v>2</v></c></row></sheetData></worksheet>)"}});
}

TEST(HostileWorkbooks, TwoFarCellsCostTwoCells) {
    // The used range is 1,048,576 x 16,384: the probe answers without making the grid.
    TempFile file("far.xlsx", two_far_cells_xlsx());
    auto meta = parse_file(file.path());
    ASSERT_TRUE(meta.has_value()) << meta.error();
    EXPECT_EQ(meta->rowCount, 1048575u);
    ASSERT_EQ(meta->columns.size(), 16384u);
    EXPECT_EQ(meta->columns.front(), "a");
    EXPECT_EQ(meta->previewRows.size(), 5u);

    // Loading it makes the table: refused before allocating when it cannot fit, made from the
    // two rows with values when blank rows are skipped.
    FileConfig config;
    config.path = file.path();
    auto refused = load_workbook_sheet(config, 16, std::uint64_t{1} << 30);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Could not read sheet 'S1': Xlsx error: its 1048575 rows of 16384 columns need more "
                               "memory than this computer has");
    config.skipEmptyRows = true;
    auto skipped = load_workbook_sheet(config, 16, std::uint64_t{1} << 30);
    ASSERT_TRUE(skipped.has_value()) << skipped.error();
    EXPECT_EQ(skipped->row(1048575).back(), "2");
}

// A reader that runs out of memory while reading.
class ExhaustedReader final : public WorkbookReader {
public:
    const std::vector<std::string>& sheet_names() const override { return names_; }
    Result<void> read_sheet(std::size_t, CellSink&) override { throw std::bad_alloc(); }
    WorkbookFormat format() const override { return WorkbookFormat::Ods; }

private:
    std::vector<std::string> names_{"T"};
};

TEST(HostileWorkbooks, AnAllocationFailureIsTheReadersMessage) {
    ExhaustedReader reader;
    auto cells = read_sheet_cells(reader, 0);
    ASSERT_FALSE(cells.has_value());
    EXPECT_EQ(cells.error(), "Ods error: not enough memory to read the workbook");
    auto rows = read_sheet_rows(reader, 0);
    ASSERT_FALSE(rows.has_value());
    EXPECT_EQ(rows.error(), "Ods error: not enough memory to read the workbook");
}

}  // namespace
}  // namespace colvane
