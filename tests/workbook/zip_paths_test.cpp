// Zip entries whose headers are intact but whose content cannot be trusted: a checksum that does
// not match, and an entry marked as encrypted. Each names the entry and reads nothing from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "parse/workbook/workbook.h"
#include "parse/workbook/zip_archive.h"
#include "recording_sink.h"

namespace colvane {
namespace {

using testing::ZipEntry;

const char* kWorkbookXml = R"(<workbook><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>)";
const char* kWorkbookRels =
    R"(<Relationships><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";
const char* kSheet = R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>hello</t></is></c></row></sheetData></worksheet>)";

// Rewrites a little-endian field of every header (local and central) of the entry `name`: at
// `local_at` bytes into the local header and `central_at` into the central directory record.
void patch_headers(std::string& zip, const std::string& name, std::size_t local_at, std::size_t central_at,
                   std::uint32_t value, int width) {
    auto patch = [&](std::size_t at) {
        for (int i = 0; i < width; ++i) zip[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    for (const auto& [signature, field, name_at] :
         {std::tuple{std::string("PK\x03\x04", 4), local_at, std::size_t{30}},
          std::tuple{std::string("PK\x01\x02", 4), central_at, std::size_t{46}}}) {
        for (std::size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 1)) {
            if (zip.compare(at + name_at, name.size(), name) == 0) patch(at + field);
        }
    }
}

// What reading the only sheet of the workbook gives: the failure, or "" when it is read.
std::string read_sheet_of(const std::string& bytes) {
    const std::string path = testing::write_temp_file("entry.xlsx", bytes);
    auto reader = open_workbook(path);
    std::string error;
    if (!reader) {
        error = reader.error();
    } else if (auto rows = read_sheet_rows(**reader, 0); !rows) {
        error = rows.error();
    }
    std::filesystem::remove(path);
    return error;
}

TEST(ZipEntries, ChecksumMismatchAndEncryptionAreRefused) {
    const std::string sheet_name = "xl/worksheets/sheet1.xml";
    for (bool deflate : {true, false}) {
        const std::string good = testing::make_zip({{"xl/workbook.xml", kWorkbookXml},
                                                    {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                                    {sheet_name, kSheet, deflate}});
        ASSERT_EQ(read_sheet_of(good), "") << "deflate " << deflate;

        std::string bad_checksum = good;
        patch_headers(bad_checksum, sheet_name, 14, 16, 0x12345678, 4);
        EXPECT_EQ(read_sheet_of(bad_checksum), "Xlsx error: " + sheet_name + " fails its checksum")
            << "deflate " << deflate;

        std::string encrypted = good;
        patch_headers(encrypted, sheet_name, 6, 8, 1, 2);  // general purpose flag bit 0: encrypted
        EXPECT_EQ(read_sheet_of(encrypted), "Xlsx error: " + sheet_name + " is encrypted") << "deflate " << deflate;
    }
}

// A large deflated entry is inflated as its compressed bytes are read, piece by piece: read
// through, and read again from its start when the quick scan gives up near the end (a name
// beyond ASCII) and expat reads the part once more.
TEST(ZipEntries, LargeDeflatedEntriesAreReadWholeAndAgain) {
    std::uint32_t seed = 7;
    std::vector<std::string> texts;
    std::string rows;
    for (int r = 0; r < 24000; ++r) {
        std::string text;
        for (int i = 0; i < 200; ++i) {  // letters that do not compress much
            seed = seed * 1664525u + 1013904223u;
            text += static_cast<char>('a' + (seed >> 24) % 26);
        }
        rows += "<row><c t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>";
        texts.push_back(std::move(text));
    }
    for (const std::string tail : {"", "<\xC3\xA9/>"}) {
        const std::string zip = testing::make_zip({{"xl/workbook.xml", kWorkbookXml},
                                                   {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                                   {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + rows + "</sheetData>" + tail + "</worksheet>"}});
        ASSERT_GT(zip.size(), std::size_t{2} << 20);  // compressed bytes in three pieces
        const std::string path = testing::write_temp_file("large.xlsx", zip);
        auto reader = open_workbook(path);
        ASSERT_TRUE(reader) << reader.error();
        auto read = read_sheet_rows(**reader, 0);
        std::filesystem::remove(path);
        ASSERT_TRUE(read) << read.error();
        ASSERT_EQ(read->size(), texts.size());
        for (std::size_t r = 0; r < texts.size(); ++r) ASSERT_EQ(read->row(r)[0], texts[r]) << "row " << r;
    }
}

}  // namespace
}  // namespace colvane
