// Cut parts inside containers that are themselves intact, so that every cut reaches the sheet,
// shared-string or record parser rather than failing in the zip or compound-file layer. A cut
// either fails with the format's description or reads exactly what the whole file reads.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "parse/workbook/compound_file.h"
#include "parse/workbook/workbook.h"
#include "recording_sink.h"

namespace colvane {
namespace {

using testing::ZipEntry;
using Table = testing::SheetTexts;
using testing::read_all_sheets;

std::string fixture(const std::string& name) { return std::string(COLVANE_FIXTURES) + "/workbooks/" + name; }

// The entries of a zip file, in order, with their inflated bytes.
std::vector<ZipEntry> entries_of(const std::string& path) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    EXPECT_NE(archive, nullptr) << path;
    std::vector<ZipEntry> entries;
    if (archive == nullptr) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, i, 0, &stat);
        std::string data(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, i, 0);
        EXPECT_EQ(zip_fread(file, data.data(), data.size()), static_cast<zip_int64_t>(data.size()));
        zip_fclose(file);
        // Stored, not deflated: the zip layer is not what these cuts are about, and it is faster.
        entries.push_back({stat.name, data, false});
    }
    zip_discard(archive);
    return entries;
}

struct Outcome {
    int failed = 0;
    int read_whole = 0;
};

// Writes `bytes` under `name`, reads it, and checks the result against the whole file's.
void check_cut(const std::string& name, const std::string& bytes, const std::vector<Table>& whole,
               const std::string& prefix, const std::string& what, Outcome& outcome) {
    const std::string path = testing::write_temp_file(name, bytes);
    auto read = read_all_sheets(path);
    std::filesystem::remove(path);
    if (read) {
        ++outcome.read_whole;
        EXPECT_EQ(*read, whole) << what << " read without failing but not as the whole file";
    } else {
        ++outcome.failed;
        EXPECT_TRUE(read.error().starts_with(prefix)) << what << ": " << read.error();
    }
}

TEST(WorkbookTruncation, ZipPartsCutAtEveryLength) {
    struct Case {
        const char* file;
        std::vector<std::string> parts;
        const char* prefix;
    };
    const Case cases[] = {
        {"people_lo.xlsx", {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/workbook.xml"}, "Xlsx error: "},
        {"people.xlsx", {"xl/worksheets/sheet2.xml"}, "Xlsx error: "},  // inline strings
        {"people.ods", {"content.xml"}, "Ods error: "},
    };
    for (const Case& c : cases) {
        auto whole = read_all_sheets(fixture(c.file));
        ASSERT_TRUE(whole) << c.file << ": " << whole.error();
        const std::vector<ZipEntry> entries = entries_of(fixture(c.file));
        const std::string extension = std::filesystem::path(c.file).extension().string();
        // The container rebuilt untouched reads as the original does.
        Outcome untouched;
        check_cut(std::string("cut") + extension, testing::make_zip(entries), *whole, c.prefix, c.file, untouched);
        ASSERT_EQ(untouched.read_whole, 1);

        for (const std::string& part : c.parts) {
            auto at = std::find_if(entries.begin(), entries.end(), [&](const ZipEntry& e) { return e.name == part; });
            ASSERT_NE(at, entries.end()) << c.file << " has no " << part;
            Outcome outcome;
            for (std::size_t length = 0; length < at->data.size(); ++length) {
                std::vector<ZipEntry> cut = entries;
                cut[at - entries.begin()].data.resize(length);
                check_cut(std::string("cut") + extension, testing::make_zip(cut), *whole, c.prefix,
                          std::string(c.file) + " " + part + " cut at " + std::to_string(length), outcome);
            }
            // Most cuts must fail: only trailing bytes after the document element may go unnoticed.
            EXPECT_GT(outcome.failed, static_cast<int>(at->data.size()) * 9 / 10) << c.file << " " << part;
        }
    }
}

TEST(WorkbookTruncation, BiffStreamCutAtEveryLength) {
    for (const char* name : {"people.xls", "people_lo.xls"}) {
        auto whole = read_all_sheets(fixture(name));
        ASSERT_TRUE(whole) << name << ": " << whole.error();
        auto file = CompoundFile::parse(testing::read_file(fixture(name)));
        ASSERT_TRUE(file) << file.error();
        auto stream = file->read_stream("Workbook");
        ASSERT_TRUE(stream) << stream.error();
        // The stream alone in a fresh container reads as the original does.
        Outcome untouched;
        check_cut("cut.xls", testing::make_compound_file(*stream), *whole, "Xls error: ", name, untouched);
        ASSERT_EQ(untouched.read_whole, 1);

        Outcome outcome;
        for (std::size_t length = 0; length < stream->size(); ++length) {
            check_cut("cut.xls", testing::make_compound_file(stream->substr(0, length)), *whole, "Xls error: ",
                      std::string(name) + " stream cut at " + std::to_string(length), outcome);
        }
        EXPECT_GT(outcome.failed, 0) << name;
    }
}

}  // namespace
}  // namespace colvane
