// The streamed join against the in-memory join and writer: the same answer and the same bytes for
// every option that changes which columns and rows come out.
#include "export/join_stream.h"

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

ExportSettings join_settings(const std::string& output) {
    ExportSettings settings;
    settings.outputPath = output;
    settings.format = "csv";
    settings.includeHeader = true;
    settings.mergeDirection = "horizontal";
    settings.joinColumns = {"ID"};
    return settings;
}

class JoinStream : public ::testing::Test {
protected:
    void SetUp() override {
        // Repeated, missing and quoted keys; a key only in one file; a blank line; ragged rows.
        left = config_of(dir.write("left.csv",
                                   "ID,Name,City\n1,Ann,Oslo\n2,\"Bo, Jr\",\n,Cy,Rome\n3,Di,\"O\"\"slo\"\n\n2,Ed,Bern\n4,Fa\n"
                                   "\"5\",Gus,\n,,\n"));
        right = config_of(dir.write("right.tsv", "ID\tCity\tZip\n2\tLyon\t69\n9\tNice\t06\n2\tParis\t75\n1\t\t01\n\tNull\t00\n"
                                                 "3\tMetz\t57\n5\t\t\n"));
        third = config_of(dir.write("third.csv", "Key;Zip;Extra;ID\n3;x;e3;q\n1;y;e1;r\n3;z;e9;s\n;w;e0;t\n"));
    }

    void expect_same(const std::vector<FileConfig>& files, const ExportSettings& settings, const std::string& label) {
        ASSERT_TRUE(can_stream_join(files, settings)) << label;
        auto streamed = outcome(settings.outputPath, stream_join(files, settings));
        auto expected = outcome(settings.outputPath, in_memory(files, settings));
        EXPECT_EQ(streamed.first, expected.first) << label;
        EXPECT_EQ(streamed.second, expected.second) << label;
    }

    TempDir dir;
    FileConfig left, right, third;
};

TEST_F(JoinStream, SameBytesAsJoiningInMemory) {
    struct Case {
        std::string label;
        std::function<void(ExportSettings&, std::vector<FileConfig>&)> change;
    };
    const std::vector<Case> cases{
        {"left join", [](auto&, auto&) {}},
        {"inner join", [](ExportSettings& s, auto&) { s.joinMatchedOnly = true; }},
        {"renamed clashes", [](ExportSettings& s, auto&) { s.renameDuplicates = true; }},
        {"skipped clashes", [](ExportSettings& s, auto&) { s.skipDuplicateColumns = true; }},
        {"three files on their own keys",
         [this](ExportSettings& s, std::vector<FileConfig>& f) {
             s.joinColumns = {"ID", "", "Key"};
             s.renameDuplicates = true;
             f.push_back(third);
         }},
        {"three files, inner",
         [this](ExportSettings& s, std::vector<FileConfig>& f) {
             s.joinColumns = {"ID", "ID", "Key"};
             s.joinMatchedOnly = true;
             f.push_back(third);
         }},
        {"keys excluded by the user, other columns too",
         [](auto&, std::vector<FileConfig>& f) {
             f[0].excludedColumns = {"ID", "Name"};
             f[1].excludedColumns = {"ID", "Zip"};
         }},
        {"blank rows skipped",
         [](auto&, std::vector<FileConfig>& f) {
             f[0].skipEmptyRows = true;
             f[1].skipEmptyRows = true;
         }},
        {"column order", [](ExportSettings& s, auto&) { s.columnOrder = {"Zip", "Nope", "ID"}; }},
        {"strict order, nothing left",
         [](ExportSettings& s, auto&) {
             s.columnOrder = {"Nope"};
             s.strictColumnOrder = true;
         }},
        {"order lists a name twice", [](ExportSettings& s, auto&) { s.columnOrder = {"Zip", "Zip"}; }},
        {"no header line", [](ExportSettings& s, auto&) { s.includeHeader = false; }},
        {"tsv", [](ExportSettings& s, auto&) { s.format = "tsv"; }},
        {"txt takes the first file's separator", [](ExportSettings& s, auto&) { s.format = "txt"; }},
        {"no key in file 1", [](ExportSettings& s, auto&) { s.joinColumns = {"Zip"}; }},
        {"no key in file 3", [this](auto&, std::vector<FileConfig>& f) { f.push_back(third); }},
        {"a renamed clash takes a name in use",
         [this](ExportSettings& s, std::vector<FileConfig>& f) {
             s.renameDuplicates = true;
             f.push_back(config_of(dir.write("named.csv", "ID,City,City_2\n1,a,b\n")));
         }},
        {"a file is gone", [this](auto&, std::vector<FileConfig>& f) { f.push_back(config_of(dir.file("gone.csv"))); }},
        {"a file repeats a name",
         [this](auto&, std::vector<FileConfig>& f) { f.push_back(config_of(dir.write("twice.csv", "ID,A,A\n1,2,3\n"))); }},
    };
    for (const Case& c : cases) {
        ExportSettings settings = join_settings(dir.file("out"));
        std::vector<FileConfig> files{left, right};
        c.change(settings, files);
        expect_same(files, settings, c.label);
    }
}

TEST_F(JoinStream, FailuresLeaveTheOldFile) {
    const std::string output = dir.write("out.csv", "old");
    ExportSettings settings = join_settings(output);
    settings.joinColumns = {"ID", "Nope"};
    EXPECT_EQ(stream_join({left, third}, settings), fail(std::string("Join column 'Nope' not found in file 2.")));
    EXPECT_EQ(read_text(output), "old");
    EXPECT_EQ(stream_join({left, right}, join_settings(dir.file("missing/out.csv"))).error().rfind("Could not create file: ", 0),
              0u);

    JobProgress progress;
    progress.cancel();
    EXPECT_EQ(stream_join({left, right}, join_settings(output), &progress), fail(std::string(kMergeCancelled)));
    EXPECT_EQ(read_text(output), "old");
}

TEST_F(JoinStream, StreamsOnlyWhatNeedsNoWholeTable) {
    struct Case {
        std::string label;
        std::function<void(ExportSettings&, std::vector<FileConfig>&)> change;
        bool streams;
    };
    const std::vector<Case> cases{
        {"join to csv", [](auto&, auto&) {}, true},
        {"join to txt", [](ExportSettings& s, auto&) { s.format = "txt"; }, true},
        {"de-duplication", [](ExportSettings& s, auto&) { s.deduplicate = true; }, false},
        {"by position", [](ExportSettings& s, auto&) { s.joinColumns = {"", "ID"}; }, false},
        {"vertical", [](ExportSettings& s, auto&) { s.mergeDirection = "vertical"; }, false},
        {"xlsx output", [](ExportSettings& s, auto&) { s.format = "xlsx"; }, false},
        {"unknown format", [](ExportSettings& s, auto&) { s.format = "CSV"; }, false},
        {"a workbook input", [](auto&, std::vector<FileConfig>& f) { f.push_back(config_of("book.xlsx")); }, false},
        {"one file", [](auto&, std::vector<FileConfig>& f) { f.pop_back(); }, false},
    };
    for (const Case& c : cases) {
        ExportSettings settings = join_settings(dir.file("out"));
        std::vector<FileConfig> files{left, right};
        c.change(settings, files);
        EXPECT_EQ(can_stream_join(files, settings), c.streams) << c.label;
    }
}

}  // namespace
}  // namespace colvane
