// The streamed join against the in-memory join and writer: the same answer and the same bytes for
// every option that changes which columns and rows come out.
#include "export/join_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dataframe/load.h"
#include "export/result_writer.h"
#include "merge/merge_all.h"
#include "export/export_support.h"
#include "merge/test_tables.h"

namespace colvane {
namespace {

using namespace colvane::testing;

// Starting point for the join tests: a horizontal join to CSV keyed on ID. Fields not set here
// keep the defaults of ExportSettings, and each case then changes only the options it is about.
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
    // Key 2 is twice in left.csv (Bo, Jr and Ed) and twice in right.tsv (Lyon and Paris), 9 is
    // only on the right and 4 only on the left. third.csv has both a Key and an ID column, with 1
    // and 3 under Key but letters under ID, so joining on the wrong one of them changes the
    // result.
    void SetUp() override {
        // Repeated, missing and quoted keys; a key only in one file; a blank line; ragged rows.
        left = config_of(dir.write("left.csv",
                                   "ID,Name,City\n1,Ann,Oslo\n2,\"Bo, Jr\",\n,Cy,Rome\n3,Di,\"O\"\"slo\"\n\n2,Ed,Bern\n4,Fa\n"
                                   "\"5\",Gus,\n,,\n"));
        right = config_of(dir.write("right.tsv", "ID\tCity\tZip\n2\tLyon\t69\n9\tNice\t06\n2\tParis\t75\n1\t\t01\n\tNull\t00\n"
                                                 "3\tMetz\t57\n5\t\t\n"));
        third = config_of(dir.write("third.csv", "Key;Zip;Extra;ID\n3;x;e3;q\n1;y;e1;r\n3;z;e9;s\n;w;e0;t\n"));
    }

    // The streamed join, as it runs on large files too: file 1 in pieces of a few bytes (many
    // parts, formatted by the workers out of turn), and also through temporary files, the other
    // files' keys held a few shares at a time.
    void expect_same(const std::vector<FileConfig>& files, const ExportSettings& settings, const std::string& label) {
        // Without this check a job that is never streamed could still be compared here. A failed
        // ASSERT leaves only this helper, so the caller's loop goes on to its next case.
        ASSERT_TRUE(can_stream_join(files, settings)) << label;
        // The join in memory is an argument of outcome, so it has finished when outcome runs. Its
        // pair is kept before the streamed runs write to the same output path.
        auto expected = outcome(settings.outputPath, in_memory(files, settings));
        for (const auto& [limits, how] : {std::pair{JoinLimits{}, "in memory"}, std::pair{small_pieces, "in pieces"},
                                          std::pair{spilled, "spilled"}}) {
            auto streamed = outcome(settings.outputPath, stream_join(files, settings, nullptr, limits));
            EXPECT_EQ(streamed.first, expected.first) << label << ", " << how;
            EXPECT_EQ(streamed.second, expected.second) << label << ", " << how;
        }
    }

    // The fields are memoryBudget and leftPiece, in that order. A piece of 7 bytes is shorter than
    // the row 1,Ann,Oslo, which takes 11 with its line end, so rows longer than a piece are
    // covered too.
    static constexpr JoinLimits small_pieces{0, 7};
    // The budget of 64 has to stay small enough to push even these tiny files through temporary
    // files: SpilledJoinLeavesNoTemporaryFile expects to see more than one of them open.
    static constexpr JoinLimits spilled{64, 5};

    TempDir dir;
    FileConfig left, right, third;
};

TEST_F(JoinStream, SameBytesAsJoiningInMemory) {
    struct Case {
        std::string label;
        // Edits the settings and the file list in place; a case may add a file to the list or
        // replace it whole.
        std::function<void(ExportSettings&, std::vector<FileConfig>&)> change;
    };
    const std::vector<Case> cases{
        {"left join", [](auto&, auto&) {}},
        {"inner join", [](ExportSettings& s, auto&) { s.joinMatchedOnly = true; }},
        {"renamed clashes", [](ExportSettings& s, auto&) { s.renameDuplicates = true; }},
        {"skipped clashes", [](ExportSettings& s, auto&) { s.skipDuplicateColumns = true; }},
        {"three files on their own keys",
         [this](ExportSettings& s, std::vector<FileConfig>& f) {
             // One key name per file, by position. The empty name for file 2 still streams, as
             // expect_same asserts, while an empty name for file 1 does not (see "by position" in
             // the last test).
             s.joinColumns = {"ID", "", "Key"};
             s.renameDuplicates = true;
             f.push_back(third);
         }},
        {"three files, inner",
         [this](ExportSettings& s, std::vector<FileConfig>& f) {
             // File 3 also has a column called ID, but its values are q, r, s and t. Only Key can
             // match file 1, with 1 once and 3 twice.
             s.joinColumns = {"ID", "ID", "Key"};
             s.joinMatchedOnly = true;
             f.push_back(third);
         }},
        {"keys excluded by the user, other columns too",
         [](auto&, std::vector<FileConfig>& f) {
             // joinColumns still names ID although both files exclude it, so the two ways must
             // agree on a key column that the user does not want in the output.
             f[0].excludedColumns = {"ID", "Name"};
             f[1].excludedColumns = {"ID", "Zip"};
         }},
        {"blank rows skipped",
         [](auto&, std::vector<FileConfig>& f) {
             // left.csv has two rows this option could concern: the empty line after key 3 and the
             // closing row of bare commas.
             f[0].skipEmptyRows = true;
             f[1].skipEmptyRows = true;
         }},
        {"column order", [](ExportSettings& s, auto&) { s.columnOrder = {"Zip", "Nope", "ID"}; }},
        {"strict order, nothing left",
         [](ExportSettings& s, auto&) {
             // No input has a column Nope, so with the strict order no column remains, and both
             // ways must agree on what is written then.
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
             // City is in both left.csv and right.tsv, and named.csv brings another City and a
             // real City_2, so a name made up for a clash can meet one that a file already uses.
             s.renameDuplicates = true;
             f.push_back(config_of(dir.write("named.csv", "ID,City,City_2\n1,a,b\n")));
         }},
        {"a file is gone", [this](auto&, std::vector<FileConfig>& f) { f.push_back(config_of(dir.file("gone.csv"))); }},
        {"keys told apart byte for byte: case, spaces, empty and missing",
         [this](auto&, std::vector<FileConfig>& f) {
             // Compared byte for byte, "a" with a trailing space and b have no partner in
             // cases.csv, while a has two, y and dup. The quoted empty key and the missing key
             // each have a row of their own in both files.
             f = {config_of(dir.write("cased.csv", "ID,N\na,1\nA,2\n a,3\na ,4\n\"\",5\n,6\nb,7\na,8\n")),
                  config_of(dir.write("cases.csv", "ID,M\nA,x\na,y\n a,z\n,w\n\"\",v\na,dup\n"))};
         }},
        {"the same, inner",
         [this](ExportSettings& s, std::vector<FileConfig>& f) {
             // The same two files again: here the left rows without a partner are what tells an
             // inner join from a left join.
             s.joinMatchedOnly = true;
             f = {config_of(dir.write("cased.csv", "ID,N\na,1\nA,2\n a,3\na ,4\n\"\",5\n,6\nb,7\na,8\n")),
                  config_of(dir.write("cases.csv", "ID,M\nA,x\na,y\n a,z\n,w\n\"\",v\na,dup\n"))};
         }},
        {"a file repeats a name",
         [this](auto&, std::vector<FileConfig>& f) { f.push_back(config_of(dir.write("twice.csv", "ID,A,A\n1,2,3\n"))); }},
    };
    for (const Case& c : cases) {
        // Settings and files are built anew for each case, so a change made by one case cannot
        // reach the next.
        ExportSettings settings = join_settings(dir.file("out"));
        std::vector<FileConfig> files{left, right};
        c.change(settings, files);
        expect_same(files, settings, c.label);
    }
}

// Many rows, most keys repeated on the right and some never matched, three files on their own
// keys: every way of running gives the bytes of the join in memory.
TEST_F(JoinStream, ManyRowsInPiecesAndSharesGiveTheSameBytes) {
    std::string left_text = "ID,Name,Note\n", right_text = "Key,City,ID\n", third_text = "ID;Zip\n";
    for (int i = 0; i < 3000; ++i) {
        // 7919 and 1500 share no factor, so the row number times 7919 modulo 1500 goes through all
        // 1500 keys in mixed order and then again: row 1 gets k419, and so does row 1501. Every
        // 97th row, from row 0 on, has an empty key instead.
        const std::string key = i % 97 == 0 ? "" : "k" + std::to_string((i * 7919) % 1500);
        // Every fifth row ends in a quoted field with a comma inside, so a cut by size alone could
        // fall between the quotes.
        left_text += key + ",n" + std::to_string(i) + (i % 5 == 0 ? ",\"a,b\"\n" : ",x\n");
        // Keys run from k0 to k1199, each two or three times in 3000 rows, so k1200 to k1499 of
        // file 1 never find a partner here.
        right_text += "k" + std::to_string((i * 31) % 1200) + ",c" + std::to_string(i) + ",r" + std::to_string(i) + "\n";
        // A third of the rows, with keys in steps of 3 below 900. k0, for one, comes from rows 0,
        // 900, 1800 and 2700.
        if (i % 3 == 0) third_text += "k" + std::to_string(i % 900) + ";z" + std::to_string(i) + "\n";
    }
    const std::vector<FileConfig> files{config_of(dir.write("many.csv", left_text)),
                                        config_of(dir.write("many_right.csv", right_text)),
                                        config_of(dir.write("many_third.csv", third_text))};
    for (bool inner : {false, true}) {
        ExportSettings settings = join_settings(dir.file("out"));
        // File 2 is keyed on Key although it has an ID column as well. That column holds r0, r1
        // and so on, which match nothing in file 1, and its name clashes with file 1's key, hence
        // the renaming below.
        settings.joinColumns = {"ID", "Key", "ID"};
        settings.renameDuplicates = true;
        settings.joinMatchedOnly = inner;
        const auto expected = outcome(settings.outputPath, in_memory(files, settings));
        // In memory; in pieces; in two shares; in about ten shares, file 1 in small pieces.
        for (const JoinLimits& limits : {JoinLimits{}, JoinLimits{0, 100}, JoinLimits{100000}, JoinLimits{20000, 300}}) {
            auto streamed = outcome(settings.outputPath, stream_join(files, settings, nullptr, limits));
            EXPECT_EQ(streamed, expected) << inner << " " << limits.memoryBudget << " " << limits.leftPiece;
        }
    }
}

// The descriptors of the join's temporary files still open in this process (their names are
// removed at once, so only the descriptors show them).
std::size_t open_spill_files() {
    std::size_t open = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The error_code form does not throw if a descriptor is closed between being listed and
        // being read; such an entry is just not counted.
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        // Linux shows a removed file as its old path with " (deleted)" after it, so the name is
        // searched for inside the text and not at its end.
        if (!error && target.string().find("colvane-join-") != std::string::npos) ++open;
    }
    return open;
}

// A spilled join leaves no temporary file behind, whether it ends well, fails or is cancelled.
TEST_F(JoinStream, SpilledJoinLeavesNoTemporaryFile) {
    const std::string folder = dir.file("tmp");
    std::filesystem::create_directory(folder);
    const char* before = std::getenv("TMPDIR");
    // A copy, because the setenv below may invalidate the pointer from getenv. After that, before
    // is only compared with null.
    const std::string saved = before != nullptr ? before : "";
    ::setenv("TMPDIR", folder.c_str(), 1);
    const std::string output = dir.write("old.csv", "old");
    ExportSettings settings = join_settings(output);

    // Success: while the last reading writes, the shares' files are open; afterwards none.
    std::size_t open_while_writing = 0;
    JobProgress watched;
    watched.observe([&](const JobProgress& p) {
        // The files can only be counted while the join runs, so the observer looks at every
        // writing report and keeps the highest count.
        if (p.snapshot().stage == JobStage::writing) open_while_writing = std::max(open_while_writing, open_spill_files());
    });
    ASSERT_TRUE(stream_join({left, right}, settings, &watched, spilled).has_value());
    EXPECT_GT(open_while_writing, 1u);
    EXPECT_EQ(open_spill_files(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // Cancelled while writing: the old file stays, nothing is left open.
    std::ofstream(output) << "old";
    // The first run has replaced the output, so "old" is written again above to show that the
    // cancelled run leaves it alone. The observer gets a const reference and therefore cancels
    // through the captured object.
    JobProgress cancelled;
    cancelled.observe([&](const JobProgress& p) {
        if (p.snapshot().stage == JobStage::writing) cancelled.cancel();
    });
    EXPECT_EQ(stream_join({left, right}, settings, &cancelled, spilled), fail(std::string(kMergeCancelled)));
    EXPECT_EQ(read_text(output), "old");
    EXPECT_EQ(open_spill_files(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // A temporary folder that cannot take the files: a failure, the old file kept.
    ::setenv("TMPDIR", dir.file("no such folder").c_str(), 1);
    // The folder named by TMPDIR does not exist, so creating a temporary file fails with error 2,
    // the system's number for a missing file or directory.
    auto failed = stream_join({left, right}, settings, nullptr, spilled);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Failed to write: No such file or directory (os error 2)");
    EXPECT_EQ(read_text(output), "old");
    EXPECT_EQ(open_spill_files(), 0u);

    // The variable belongs to the whole process and later tests see it. One that was unset is
    // removed again, as an empty value is not the same as none.
    if (before != nullptr) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

// Through temporary files the join reads everything once per share before it writes a row: the
// bar moves through those passes, never back, and the rows are written in the last part of it.
TEST_F(JoinStream, TheBarMovesThroughTheSpilledPasses) {
    ExportSettings settings = join_settings(dir.file("out.csv"));
    std::vector<unsigned> before_writing;
    // Zero stands for "no writing report yet", so only the first percent above zero is kept.
    unsigned first_while_writing = 0;
    unsigned last = 0;
    bool backwards = false;
    JobProgress watched;
    watched.observe([&](const JobProgress& p) {
        const JobSnapshot now = p.snapshot();
        // Compared before last is updated; once set, the flag stays set for the rest of the run.
        backwards |= now.percent < last;
        last = now.percent;
        // Every stage but writing lands here, even one reported after the rows. Such a report at a
        // higher percent would make the last check fail.
        if (now.stage != JobStage::writing) {
            // A percent equal to the one before is dropped, so the size of the list counts steps
            // of the bar and not reports.
            if (before_writing.empty() || before_writing.back() != now.percent) before_writing.push_back(now.percent);
        } else if (first_while_writing == 0) {
            first_while_writing = now.percent;
        }
    });
    ASSERT_TRUE(stream_join({left, right}, settings, &watched, spilled).has_value());
    EXPECT_FALSE(backwards);
    ASSERT_FALSE(before_writing.empty());
    EXPECT_GE(before_writing.back(), 70u) << "the passes over the shares end well into the bar";
    EXPECT_GE(before_writing.size(), 8u) << "in many steps";
    EXPECT_GE(first_while_writing, before_writing.back());
}

TEST_F(JoinStream, FailuresLeaveTheOldFile) {
    const std::string output = dir.write("out.csv", "old");
    ExportSettings settings = join_settings(output);
    // third is passed as the second file and has no column Nope, so the message must say file 2:
    // files are counted from 1.
    settings.joinColumns = {"ID", "Nope"};
    EXPECT_EQ(stream_join({left, third}, settings), fail(std::string("Join column 'Nope' not found in file 2.")));
    EXPECT_EQ(read_text(output), "old");
    // The folder "missing" is never created. rfind with position 0 gives 0 only if the text starts
    // with the prefix, which leaves the system's own wording after it open.
    EXPECT_EQ(stream_join({left, right}, join_settings(dir.file("missing/out.csv"))).error().rfind("Could not create file: ", 0),
              0u);

    JobProgress progress;
    // Cancelled before the call, so the join must notice it without any report having been made.
    progress.cancel();
    EXPECT_EQ(stream_join({left, right}, join_settings(output), &progress), fail(std::string(kMergeCancelled)));
    EXPECT_EQ(read_text(output), "old");
}

TEST_F(JoinStream, StreamsOnlyWhatNeedsNoWholeTable) {
    struct Case {
        std::string label;
        std::function<void(ExportSettings&, std::vector<FileConfig>&)> change;
        // The answer expected from can_stream_join once change has been applied.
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
        // Only the settings and file configs are passed in. The format name is matched by case, so
        // "CSV" is refused where "csv" streams, and book.xlsx is not created by this test.
        EXPECT_EQ(can_stream_join(files, settings), c.streams) << c.label;
    }
}

}  // namespace
}  // namespace colvane
