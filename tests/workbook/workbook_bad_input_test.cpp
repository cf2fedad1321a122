// Damaged and hostile workbooks end in the reader's description: never a crash, a hang or an
// allocation sized by a number the file declares.
#include <gtest/gtest.h>

#include <filesystem>

#include "parse/workbook/workbook.h"
#include "parse/workbook/zip_archive.h"
#include "recording_sink.h"

namespace colvane {
namespace {

using testing::ZipEntry;

// Feeds damaged workbook files to the reader and compares the error text that comes back. A test
// either cuts down a good fixture or builds a zip or compound file in memory with one thing wrong,
// and writes it to a temporary file. It then passes the path to read_everything, which folds
// opening and reading all sheets into one string, empty on success. The tests share no state
// except the temporary directory, where a file's path depends on the process and the name given,
// so two live files must not use the same name.
std::string fixture(const std::string& name) { return std::string(COLVANE_FIXTURES) + "/workbooks/" + name; }

// Opens the file and reads every sheet; the failure description, or "" when all went well.
std::string read_everything(const std::string& path) {
    auto reader = open_workbook(path);
    // Failures to open and failures inside a sheet come back in the same form, and the first one
    // met ends the reading.
    if (!reader) return reader.error();
    for (std::size_t i = 0; i < (*reader)->sheet_names().size(); ++i) {
        auto rows = read_sheet_rows(**reader, i);
        if (!rows) return rows.error();
    }
    return "";
}

// Owns a file on disk for the length of a scope, so it is removed even when an ASSERT leaves the
// test early. Copying one would let the first destructor delete the file under the other.
class TempFile {
public:
    TempFile(const std::string& name, const std::string& bytes) : path_(testing::write_temp_file(name, bytes)) {}
    ~TempFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(WorkbookBadInput, EveryTruncationOfEachFormatFailsCleanly) {
    for (const char* name : {"people.xlsx", "people.xls", "people.ods"}) {
        std::string bytes = testing::read_file(fixture(name));
        std::string extension = std::filesystem::path(name).extension().string();
        std::string prefix = extension == ".xlsx" ? "Xlsx error: " : extension == ".xls" ? "Xls error: " : "Ods error: ";
        // The whole file must read without error first; otherwise the failures below could not be
        // put down to the cut.
        ASSERT_EQ(read_everything(fixture(name)), "") << name;
        // Created empty just to fix the path and its removal. The loop rewrites the same name,
        // which gives the same path within one process.
        TempFile file(std::string("truncated") + extension, "");
        // Stops one byte short of the full size, so the intact file is not among the cuts.
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            testing::write_temp_file(std::string("truncated") + extension, bytes.substr(0, length));
            std::string error = read_everything(file.path());
            // A cut inside the padding after the last XLS record can leave every stream intact.
            if (error.empty()) continue;
            EXPECT_TRUE(error.starts_with(prefix)) << name << " cut at " << length << ": " << error;
        }
    }
}

const char* kWorkbookXml = R"(<workbook><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>)";
const char* kWorkbookRels =
    R"(<Relationships><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";

// The relationship rId1 leads to xl/worksheets/sheet1.xml, so `extra` has to supply that part for
// the sheet to be found.
std::string xlsx_with(const std::vector<ZipEntry>& extra) {
    std::vector<ZipEntry> entries{{"xl/workbook.xml", kWorkbookXml}, {"xl/_rels/workbook.xml.rels", kWorkbookRels}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    return testing::make_zip(entries);
}

TEST(WorkbookBadInput, ZipEntriesThatLieAboutTheirSize) {
    std::string zeros(64 << 20, '0');  // 64 MiB of sheet text that deflates to about 64 KiB
    struct Case {
        ZipEntry entry;
        // Empty for the case whose message is checked only as far as the declared size.
        std::string error;
    };
    // The declared size is too small, far too large, slightly too large, and wrong for a stored
    // entry. The text <worksheet/> is 12 bytes long, and 4000000000 still fits the 32-bit size
    // field.
    const Case cases[] = {
        {{"xl/worksheets/sheet1.xml", zeros, true, 4096}, "Xlsx error: xl/worksheets/sheet1.xml inflates beyond its declared size"},
        {{"xl/worksheets/sheet1.xml", "<worksheet/>", true, 4000000000}, ""},
        {{"xl/worksheets/sheet1.xml", "<worksheet/>", true, 100}, "Xlsx error: xl/worksheets/sheet1.xml inflates to fewer bytes than it declares"},
        {{"xl/worksheets/sheet1.xml", "<worksheet/>", false, 100}, "Xlsx error: xl/worksheets/sheet1.xml is stored with 12 bytes but declares 100"},
    };
    for (const Case& c : cases) {
        TempFile file("bomb.xlsx", xlsx_with({c.entry}));
        std::string error = read_everything(file.path());
        if (c.error.empty()) {
            EXPECT_TRUE(error.starts_with("Xlsx error: xl/worksheets/sheet1.xml declares 4000000000 bytes")) << error;
        } else {
            EXPECT_TRUE(error.starts_with(c.error)) << error;
        }
    }
}

TEST(WorkbookBadInput, DeclaredCountsAndDocumentTypes) {
    const char* rels_with_strings =
        R"(<Relationships><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";
    // The index is below the declared count of 4000000000 but beyond the single string present, so
    // the expected error shows that the declared count does not set the limit.
    const char* sheet = R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>3999999999</v></c></row></sheetData></worksheet>)";
    TempFile counted("counted.xlsx", testing::make_zip({{"xl/workbook.xml", kWorkbookXml},
                                                        {"xl/_rels/workbook.xml.rels", rels_with_strings},
                                                        {"xl/sharedStrings.xml", R"(<sst count="4000000000" uniqueCount="4000000000"><si><t>a</t></si></sst>)"},
                                                        {"xl/worksheets/sheet1.xml", sheet}}));
    EXPECT_EQ(read_everything(counted.path()), "Xlsx error: sheet: shared string index 3999999999 is out of range");

    // Entity b would expand to ten times ten characters; the expected error is about the
    // declaration itself, not the expanded text.
    TempFile doctype("doctype.xlsx",
                     xlsx_with({{"xl/worksheets/sheet1.xml",
                                 R"(<!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]><worksheet>&b;</worksheet>)"}}));
    EXPECT_EQ(read_everything(doctype.path()), "Xlsx error: sheet: document type declarations are not allowed");

    TempFile ods_doctype("doctype.ods", testing::make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", false},
                                                           {"content.xml", R"(<!DOCTYPE x SYSTEM "http://example.com/x.dtd"><x/>)"}}));
    EXPECT_EQ(read_everything(ods_doctype.path()), "Ods error: content.xml: document type declarations are not allowed");

    // ZZZZ is column 475254 counting A as 1, while an XLSX sheet ends at XFD, column 16384.
    TempFile far("far.xlsx", xlsx_with({{"xl/worksheets/sheet1.xml",
                                        R"(<worksheet><sheetData><row r="1"><c r="ZZZZ1"><v>1</v></c></row></sheetData></worksheet>)"}}));
    EXPECT_EQ(read_everything(far.path()), "Xlsx error: sheet: cell reference 'ZZZZ1' is beyond the sheet's limits");
}

TEST(WorkbookBadInput, LoopingXlsSectorChain) {
    // Sector 2 of the fixture-like file points back to itself.
    std::string stream(5000, '\0');
    // The 5000 bytes are padded to ten sectors, 2 to 11. Setting FAT entry 3 to 2 makes the chain
    // run 2, 3, 2 and so on, never reaching the end mark in entry 11.
    TempFile looping("loop.xls", testing::make_compound_file(stream, "Workbook", {{3, 2}}));
    EXPECT_EQ(read_everything(looping.path()), "Xls error: sector chain loops");
}

TEST(WorkbookBadInput, NotAWorkbookAtAll) {
    TempFile empty("empty.xlsx", "");
    EXPECT_TRUE(read_everything(empty.path()).starts_with("Xlsx error: ")) << read_everything(empty.path());
    // 600 bytes are enough for a whole 512-byte header, but they lack the compound file signature.
    TempFile text("text.xls", std::string(600, 'x'));
    EXPECT_EQ(read_everything(text.path()), "Xls error: not a compound document");
    // From here the containers are well-formed zips, and what is absent is the part the format
    // needs.
    TempFile zip_without_workbook("nothing.xlsx", testing::make_zip({{"a.txt", "hello"}}));
    EXPECT_EQ(read_everything(zip_without_workbook.path()), "Xlsx error: missing xl/workbook.xml");
    TempFile ods_without_content("nothing.ods", testing::make_zip({{"mimetype", "x", false}}));
    EXPECT_EQ(read_everything(ods_without_content.path()), "Ods error: missing content.xml");
}

}  // namespace
}  // namespace colvane
