// The streamed vertical merge against the in-memory merge and writer: the same answer and the
// same bytes for every option that changes which columns and rows come out.
#include "export/vertical_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "dataframe/load.h"
#include "export/result_writer.h"
#include "merge/merge_all.h"
#include "export/export_support.h"
#include "merge/test_tables.h"

namespace colvane {
namespace {

using namespace colvane::testing;

// The common starting point: vertical, csv, with a header, unmatched columns kept. Tests change
// single fields of it, so a new default here shifts the meaning of many cases.
ExportSettings csv_settings(const std::string& output) {
    ExportSettings settings;
    settings.outputPath = output;
    settings.format = "csv";
    settings.includeHeader = true;
    settings.mergeDirection = "vertical";
    settings.keepUnmatched = true;
    return settings;
}

// Gives each test a fresh folder with four inputs that differ in separator and columns. Their
// headers are Name, Age, Notes; Age, City, Notes; City, Zip; and none.
class VerticalStream : public ::testing::Test {
protected:
    void SetUp() override {
        // Holds a quoted name with the separator and doubled quotes in it, a record of empty
        // cells, and a name of two spaces.
        people = config_of(dir.write("people.csv", "Name;Age;Notes\nAnn;30;x\n\"Bo; \"\"Jr\"\"\";;\n;;\n  ;41;y\n"));
        // "Oslo, N" is bare here but needs quotes in csv. The later records are shorter than the
        // header, with an empty line between them.
        towns = config_of(dir.write("towns.tsv", "Age\tCity\tNotes\n52\tOslo, N\tz\n\tRome\n\n7\n"));
        header_only = config_of(dir.write("empty.csv", "City,Zip\n"));
        untitled = config_of(dir.write("title.csv", "just a title\n"));
        untitled.headerRow = 3;  // beyond the last row: a table without columns
    }

    // Both ways write to the same path, one after the other, so each outcome has to be taken
    // before the next run replaces the file. The first half of an outcome is the result or its
    // error, the second the file's text. An ASSERT here leaves only this helper, so the caller's
    // loop goes on; the label then tells which case failed.
    void expect_same(const std::vector<FileConfig>& files, const ExportSettings& settings, const std::string& label,
                     std::size_t piece_size = PieceReader::kPieceSize) {
        ASSERT_TRUE(can_stream_vertical(files, settings)) << label;
        auto streamed = outcome(settings.outputPath, stream_vertical(files, settings, nullptr, piece_size));
        auto expected = outcome(settings.outputPath, in_memory(files, settings));
        EXPECT_EQ(streamed.first, expected.first) << label;
        EXPECT_EQ(streamed.second, expected.second) << label;
    }

    TempDir dir;
    FileConfig people, towns, header_only, untitled;
};

TEST_F(VerticalStream, SameBytesAsMergingInMemory) {
    struct Case {
        std::string label;
        std::function<void(ExportSettings&, std::vector<FileConfig>&)> change;
    };
    // Each change edits a fresh copy of the settings and of the three files people, towns and
    // header_only, in that order. Indexes such as f[0] and f[1] rely on it.
    const std::vector<Case> cases{
        {"union", [](auto&, auto&) {}},
        {"common only", [](ExportSettings& s, auto&) { s.keepUnmatched = false; }},
        {"selected unmatched", [](ExportSettings& s, auto&) { s.selectedUnmatchedColumns = {"Zip", "Nope"}; }},
        {"column order", [](ExportSettings& s, auto&) { s.columnOrder = {"City", "Nope", "Name"}; }},
        {"strict order, nothing left",
         [](ExportSettings& s, auto&) {
             // No file has this column, so a strict order leaves no column at all.
             s.columnOrder = {"Nope"};
             s.strictColumnOrder = true;
         }},
        {"order lists a name twice", [](ExportSettings& s, auto&) { s.columnOrder = {"Age", "Age"}; }},
        {"no header line", [](ExportSettings& s, auto&) { s.includeHeader = false; }},
        {"tsv", [](ExportSettings& s, auto&) { s.format = "tsv"; }},
        {"txt takes the first file's separator", [](ExportSettings& s, auto&) { s.format = "txt"; }},
        {"one file excludes a column the others have",
         [](auto&, std::vector<FileConfig>& f) { f[0].excludedColumns = {"Notes"}; }},
        {"blank rows skipped",
         [](auto&, std::vector<FileConfig>& f) {
             // people has a record of empty cells and towns an empty line. The third file has no
             // rows and needs no flag.
             f[0].skipEmptyRows = true;
             f[1].skipEmptyRows = true;
         }},
        {"a file without columns", [this](auto&, std::vector<FileConfig>& f) { f.push_back(untitled); }},
        {"a file without columns, common only",
         [this](ExportSettings& s, std::vector<FileConfig>& f) {
             s.keepUnmatched = false;
             f.push_back(untitled);
         }},
        {"source column", [](ExportSettings& s, auto&) { s.addSourceColumn = true; }},
        {"source column placed first",
         [](ExportSettings& s, auto&) {
             s.addSourceColumn = true;
             s.columnOrder = {"Source file", "Age"};
         }},
        {"source column alone in a strict order",
         [](ExportSettings& s, auto&) {
             // With a strict order, no column from the files remains, and each row consists of its
             // source cell alone.
             s.addSourceColumn = true;
             s.columnOrder = {"Source file"};
             s.strictColumnOrder = true;
         }},
        {"source column, nothing in common",
         [this](ExportSettings& s, std::vector<FileConfig>& f) {
             s.addSourceColumn = true;
             s.keepUnmatched = false;
             f.push_back(untitled);
         }},
        {"a first file in Windows-1252, txt takes its separator",
         [this](ExportSettings& s, std::vector<FileConfig>& f) {
             // The bytes E9 and EB, each followed by a semicolon, are not valid UTF-8, so this
             // file can be read only with its encoding named. It goes to the front because txt
             // takes its separator from the first file.
             s.format = "txt";
             FileConfig old = config_of(dir.write("old.txt", "Name|Caf\xE9;Age\nZo\xEB;7\n"));
             old.encoding = TextEncoding::Windows1252;
             f.insert(f.begin(), old);
         }},
        {"an empty or identity column map changes nothing",
         [](auto&, std::vector<FileConfig>& f) { f[1].columnMap = {{"Age", "Age"}, {"Nope", "Other"}}; }},
        {"column map: renamed columns match, swap and order by their new names",
         [](ExportSettings& s, std::vector<FileConfig>& f) {
             // The two names trade places, so the renames must apply together: one after the
             // other, both columns would end up as Name. The third file keeps its own City, which
             // stays apart from Town.
             f[0].columnMap = {{"Name", "Notes"}, {"Notes", "Name"}};
             f[1].columnMap = {{"City", "Town"}};
             s.columnOrder = {"Town", "Name"};
         }},
        {"column map: excluded by the new name",
         [](auto&, std::vector<FileConfig>& f) {
             // This file's City is called Town after the map. The exclusion lists both names,
             // while the third file still brings a City of its own.
             f[1].columnMap = {{"City", "Town"}};
             f[1].excludedColumns = {"Town", "City"};
         }},
        {"column map onto the source column's name",
         [](ExportSettings& s, std::vector<FileConfig>& f) {
             // Zip takes the very name that the source column uses, so both ways must settle the
             // clash alike.
             s.addSourceColumn = true;
             f[2].columnMap = {{"Zip", "Source file"}};
         }},
        {"a named delimiter, and txt takes it",
         [this](ExportSettings& s, std::vector<FileConfig>& f) {
             // Split at # the header is Name and "Age,x"; split at the comma it would be
             // "Name#Age" and "x". The named delimiter therefore changes both the columns and the
             // separator of the output.
             s.format = "txt";
             FileConfig pipes = config_of(dir.write("pipes.txt", "Name#Age,x\nIda#3,y\n"));
             pipes.delimiter = '#';
             f.insert(f.begin(), pipes);
         }},
        {"source column, a text file listed twice keeps its plain name",
         [](ExportSettings& s, std::vector<FileConfig>& f) {
             // A text file has no sheets, so a second entry that differs only in its sheet index
             // must not change the name in the source column.
             s.addSourceColumn = true;
             FileConfig again = f[0];
             again.sheetIndex = 1;
             f.push_back(again);
         }},
        {"a header of one quoted cell holding tabs, between other files",
         [this](auto&, std::vector<FileConfig>& f) {
             // The tabs stand inside the quotes, so header and rows are single cells, and a guess
             // at the separator that ignored quotes would split them.
             f.insert(f.begin() + 1, config_of(dir.write("pasted.csv", "\"Name\tCity\"\n\"Al\tOslo\"\n\"Bea\"\n")));
         }},
        {"source column renamed, a file has its name",
         [this](ExportSettings& s, std::vector<FileConfig>& f) {
             // Here the clash with the source column's name comes from a file's own header instead
             // of a map.
             s.addSourceColumn = true;
             f.push_back(config_of(dir.write("named.csv", "Source file,Age\nmine,9\n")));
         }},
    };
    for (const Case& c : cases) {
        // The settings and the file list are built anew for each case, so that no change carries
        // over to the next.
        ExportSettings settings = csv_settings(dir.file("out"));
        std::vector<FileConfig> files{people, towns, header_only};
        c.change(settings, files);
        expect_same(files, settings, c.label);
    }
}

// Pieces end, and their halves start, at every place in these files: inside quoted fields that
// hold line ends (and lines that look like records), inside CR LF pairs, after a mark.
TEST_F(VerticalStream, SameBytesAtEveryPieceSize) {
    // Starts with the three-byte UTF-8 mark, which must not become part of the name "Name".
    std::string quoted = "\xEF\xBB\xBFName,Note,Age\r\n";
    std::string plain = "Age;Name;City\n";
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        // For 3 this is n3, a quoted note and 3. The note holds a bare LF, a CR LF and the line
        // x3,y,z, which looks like a record of three fields. The whole record takes 41 bytes, more
        // than the smallest piece.
        quoted += "n" + n + ",\"first line\nx" + n + ",y,z\r\nlast \"\"line\"\"\"," + n + "\r\n";
        if (i % 7 == 0) quoted += "\r\n\"\",,\r\n \r\n";             // an empty line, empty and blank cells
        // Five fields under a header of three, ending in a CR without LF.
        if (i % 5 == 0) quoted += "pl\"ain,\"a\"b;c,\"c\r\nd\",e,f\r";  // a quote inside, text after one
        // The quoted name holds a two-byte letter that a piece may cut in half, and a line such as
        // 1;x that looks like the start of a record.
        plain += n + ";\"Z\xC3\xBCrich\n" + n + ";x\";" + (i % 3 ? "Oslo" : "") + "\r\n";
    }
    // Nothing closes this quote, so the line ends after it cannot be taken as ends of records.
    quoted += "end,\"never closed\nrow,1\n";
    const FileConfig first = config_of(dir.write("quoted.csv", quoted));
    const FileConfig second = config_of(dir.write("plain.csv", plain));
    // Sizes from 24 to 893 bytes in steps of 11 shift the cuts against the records, from pieces
    // smaller than one record to pieces holding many.
    for (std::size_t piece = 24; piece <= 900; piece += 11) {
        ExportSettings settings = csv_settings(dir.file("out.csv"));
        // The first file is listed again at the end, so nothing kept from its first reading may
        // affect the second.
        expect_same({first, second, first}, settings, "csv, pieces of " + std::to_string(piece), piece);
        settings.format = "tsv";
        settings.addSourceColumn = true;
        std::vector<FileConfig> files{second, first};
        // Changes the copies in the list; first and second stay as they are for the next size.
        for (FileConfig& file : files) file.skipEmptyRows = true;
        expect_same(files, settings, "tsv, pieces of " + std::to_string(piece), piece);
    }
}

// Records whose fields stand as the writer writes them are copied, with separators added for the
// columns a file lacks (before its first field, between fields, after its last), in another
// order, or around the source column; records of more or fewer fields than the header too. The
// others (needless or missing quotes, text after a closing quote, CR LF) go through their cells.
// The same bytes either way.
TEST_F(VerticalStream, RecordsCopiedAsTheyStandWhereverTheColumnsFall) {
    // The fields cover empty and blank cells, short and long records, needed and needless quotes,
    // and characters such as ; and tab that need quotes only under another output separator.
    const std::string rows = "1,2,3\n4,,6\n,,\n\n7,8\n9,10,11,12\n  ,x ,y\r\n\"q\",r,s\nt,\"u\nv\",w\nx;y,z\t,\n"
                             "\"x,y\"z,1,2\n\"a\"\"b\",\"\",\"c\rd\"\nq\"r,s,t\n\"\"\"\",\"a,b\",\"\n\"\n";
    // The last record has no line end, but more files follow, so one must be added between them.
    const FileConfig all = config_of(dir.write("all.csv", "A,B,C\n" + rows + "last,no,lf"));
    // Next to the columns A to E this file lacks the first and the last: 1,2,3 becomes ,1,2,3,
    // with a separator added at both ends.
    const FileConfig later = config_of(dir.write("later.csv", "B,C,D\n" + rows));
    // Lacks B and D, so separators are added between the fields: 1,2,3 becomes 1,,2,,3.
    const FileConfig apart = config_of(dir.write("apart.csv", "A,C,E\n" + rows + "a,c,e\n"));
    // The order differs from the output's, so 1,2,3 becomes 2,3,1 and then the empty D and E.
    const FileConfig swapped = config_of(dir.write("swapped.csv", "C,A,B\n" + rows));
    const FileConfig tabs = config_of(dir.write("tabs.tsv", "A\tB\tC\n1,5\t2\t3\n4\t\t6\n"));
    // Placed first, this file makes txt use semicolons. Then x;y from the other files needs
    // quotes, and 6,7 does not.
    const FileConfig semicolons = config_of(dir.write("semi.csv", "A;B;C;D;E\n1;2;3;4;5\n6,7;8;9;0;1\n"));
    for (std::size_t piece = 24; piece <= 240; piece += 7) {
        for (const char* format : {"csv", "tsv", "txt"}) {
            ExportSettings settings = csv_settings(dir.file("out"));
            settings.format = format;
            const std::string label = std::string(format) + ", pieces of " + std::to_string(piece);
            expect_same({all, later, apart, swapped, tabs}, settings, label, piece);
            expect_same({semicolons, apart, all}, settings, "first file ; " + label, piece);
            // The same settings object goes through all the variants, so the source column and the
            // order are undone below before the last one.
            settings.addSourceColumn = true;
            settings.columnOrder = {"B", "Source file", "A"};
            expect_same({all, later, apart, swapped}, settings, "source column between, " + label, piece);
            settings.addSourceColumn = false;
            settings.columnOrder.clear();
            settings.keepUnmatched = false;
            // A and C are the common columns, so a field is dropped from the middle of a record of
            // all.csv and from the end of one of apart.csv.
            expect_same({all, apart}, settings, "common only, " + label, piece);
        }
    }
}

TEST_F(VerticalStream, WritesMappedColumnsUnderTheirNewNames) {
    FileConfig spelled = config_of(dir.write("b.txt", "customer_id|Total\n2|6\n"));
    spelled.columnMap = {{"customer_id", "Customer ID"}};
    const FileConfig plain = config_of(dir.write("a.csv", "Customer ID,Total\n1,5\n"));
    ExportSettings settings = csv_settings(dir.file("out.csv"));
    // Without the map only Total would be common to both files; with it, Customer ID is too.
    settings.keepUnmatched = false;
    settings.addSourceColumn = true;
    ASSERT_TRUE(can_stream_vertical({plain, spelled}, settings));
    auto answer = outcome(settings.outputPath, stream_vertical({plain, spelled}, settings));
    ASSERT_TRUE(answer.first.has_value()) << answer.first.error();
    // Compared with fixed text rather than with the in-memory merge, so an error shared by both
    // ways would still show. The source cell holds the file name without its folder.
    EXPECT_EQ(answer.second, "Customer ID,Total,Source file\n1,5,a.csv\n2,6,b.txt\n");
}

TEST_F(VerticalStream, LoadingFailuresComeFirstAndLeaveTheOldFile) {
    const std::string output = dir.write("out.csv", "old");
    // Three headers that cannot be loaded: a repeated name, a file that was never written, and a
    // map that gives Age the name of the existing City.
    FileConfig repeated = config_of(dir.write("repeated.csv", "A,B,A\n1,2,3\n"));
    FileConfig deleted = config_of(dir.file("deleted.csv"));
    FileConfig clashing = towns;
    clashing.columnMap = {{"Age", "City"}};
    for (const FileConfig& bad : {repeated, deleted, clashing}) {
        auto answer = stream_vertical({people, bad, towns}, csv_settings(output));
        ASSERT_FALSE(answer.has_value());
        // The expected text comes from load itself, so streaming has to report the failure in the
        // same words.
        EXPECT_EQ(answer.error(), load(bad).error());
        EXPECT_EQ(read_text(output), "old");
    }
    // Finding the text at position 0 means that the message starts with it. The input is fine
    // here, so the failure comes from the output's folder.
    EXPECT_EQ(stream_vertical({people}, csv_settings(dir.file("missing/out.csv"))).error().rfind("Could not create file: ", 0),
              0u);
}

// The headers are read before any row, the rest of each file only as its rows are written: a
// decoding failure far into a file still comes before a later file's failure, as when every file
// is read whole first.
TEST_F(VerticalStream, AFailureFarIntoAFileComesBeforeLaterFilesFailures) {
    std::string text = "Name,Age\n";
    while (text.size() < (std::size_t{5} << 20)) text += "Somebody with a long name,42\n";
    // The byte FF never occurs in UTF-8. It stands after more than 5 MiB of good rows, far behind
    // the header.
    text += "bad \xFF byte,1\n";
    const FileConfig late = config_of(dir.write("late.csv", text));
    const FileConfig repeated = config_of(dir.write("repeated.csv", "A,B,A\n1,2,3\n"));
    const std::string output = dir.write("out.csv", "old");
    const std::string expected = load(late).error();
    // Makes sure that the failure is the decoding error this test is about, before comparing with
    // it.
    ASSERT_EQ(expected.rfind("UTF-8 decode error: ", 0), 0u) << expected;
    // In the second list the last header is already known to be bad before any row is read, yet
    // the answer must still be the decoding error of the file before it.
    for (const auto& files : {std::vector<FileConfig>{people, late}, std::vector<FileConfig>{people, late, repeated}}) {
        auto answer = stream_vertical(files, csv_settings(output));
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), expected);
        EXPECT_EQ(read_text(output), "old");
    }
}

TEST_F(VerticalStream, StreamsOnlyWhatNeedsNoWholeTable) {
    struct Case {
        std::string label;
        std::function<void(ExportSettings&, std::vector<FileConfig>&)> change;
        bool streams;
    };
    // Apart from the first two, each change alone is enough to rule streaming out. No book.xlsx is
    // created, so the answer for it cannot depend on the file's content.
    const std::vector<Case> cases{
        {"vertical to csv", [](auto&, auto&) {}, true},
        {"any other direction text is vertical", [](ExportSettings& s, auto&) { s.mergeDirection = "Vertical"; }, true},
        {"de-duplication", [](ExportSettings& s, auto&) { s.deduplicate = true; }, false},
        {"horizontal", [](ExportSettings& s, auto&) { s.mergeDirection = "horizontal"; }, false},
        {"xlsx output", [](ExportSettings& s, auto&) { s.format = "xlsx"; }, false},
        {"unknown format", [](ExportSettings& s, auto&) { s.format = "CSV"; }, false},
        {"a workbook input", [](auto&, std::vector<FileConfig>& f) { f.push_back(config_of("book.xlsx")); }, false},
        {"no files", [](auto&, std::vector<FileConfig>& f) { f.clear(); }, false},
    };
    for (const Case& c : cases) {
        ExportSettings settings = csv_settings(dir.file("out"));
        std::vector<FileConfig> files{people, towns};
        c.change(settings, files);
        EXPECT_EQ(can_stream_vertical(files, settings), c.streams) << c.label;
    }
}

}  // namespace
}  // namespace colvane
