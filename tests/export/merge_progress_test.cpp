// A merge job followed and stopped through its progress: the stages it reports, in order, for
// each way a job runs (streamed, merged in memory and written as text or as a workbook, joined),
// and a cancel at each stage, which must leave the earlier output untouched and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "export/merge_and_export.h"
#include "merge/job_progress.h"
#include "merge/test_tables.h"

namespace colvane {
namespace {

using namespace colvane::testing;

// Keep this above 2 * 1024: the joined job writes only kRows rows, and with fewer the moment
// "writing later rows" would not come, so the cancel test would take that case for an uncancelled
// job.
constexpr std::size_t kRows = 3000;  // rows per input: a few batches of written rows

// Each file gets the same ids, 0 to kRows - 1, while the tag makes the second column differ: row 5
// is 5,n5 in one file and 5,s5 in another.
std::string csv_rows(const std::string& header, const std::string& tag) {
    std::string text = header + "\n";
    for (std::size_t i = 0; i < kRows; ++i) text += std::to_string(i) + "," + tag + std::to_string(i) + "\n";
    return text;
}

struct Job {
    std::string label;
    std::string format;
    // Runs last in settings_for, so it can override the vertical defaults set there.
    std::function<void(ExportSettings&)> settle;
    std::vector<JobStage> stages;  // the stages reported, repeats of one stage counted once
    std::size_t rows;              // rows written in the end
};

// Built on the first call and kept for the whole process, so the reference stays valid. The order
// matters to CancelledBeforeTheStartWritesNothing, which takes the first job.
const std::vector<Job>& jobs() {
    using S = JobStage;
    // The streamed job reads and writes one input after the other, which gives three reading and
    // writing pairs. The other jobs read all inputs before they merge. De-duplication still leaves
    // 3 * kRows = 9000 rows, since no two rows are equal across the files.
    static const std::vector<Job> all = {
        {"streamed vertical to csv", "csv", [](ExportSettings&) {},
         {S::reading, S::writing, S::reading, S::writing, S::reading, S::writing, S::done}, 3 * kRows},
        {"vertical to xlsx", "xlsx", [](ExportSettings&) {},
         {S::reading, S::merging, S::writing, S::done}, 3 * kRows},
        {"vertical de-duplicated to tsv", "tsv", [](ExportSettings& s) { s.deduplicate = true; },
         {S::reading, S::merging, S::writing, S::done}, 3 * kRows},
        {"joined to csv", "csv",
         [](ExportSettings& s) {
             // All three files hold the same ids, each once per file, so the join gives one row
             // per id: kRows and not 3 * kRows.
             s.mergeDirection = "horizontal";
             s.joinColumns = {"id", "id", "id"};
         },
         {S::reading, S::merging, S::writing, S::done}, kRows},
    };
    return all;
}

class MergeProgress : public ::testing::Test {
protected:
    void SetUp() override {
        files = {config_of(dir.write("north.csv", csv_rows("id,name", "n"))),
                 config_of(dir.write("south.csv", csv_rows("id,city", "s"))),
                 config_of(dir.write("west.csv", csv_rows("id,zone", "w")))};
    }

    ExportSettings settings_for(const Job& job) const {
        ExportSettings settings;
        settings.outputPath = dir.file("merged." + job.format);
        settings.format = job.format;
        settings.includeHeader = true;
        settings.mergeDirection = "vertical";
        settings.keepUnmatched = true;
        job.settle(settings);
        return settings;
    }

    TempDir dir;
    std::vector<FileConfig> files;
};

TEST_F(MergeProgress, ReportsEveryStageInOrderAndEndsAtTheWhole) {
    for (const Job& job : jobs()) {
        SCOPED_TRACE(job.label);
        JobProgress progress;
        std::vector<JobSnapshot> seen;
        // Keeps a copy of every report, as the progress object itself goes on changing.
        progress.observe([&](const JobProgress& p) { seen.push_back(p.snapshot()); });
        const ExportSettings settings = settings_for(job);

        auto answer = merge_and_export(files, settings, &progress);
        ASSERT_TRUE(answer.has_value()) << answer.error();
        EXPECT_EQ(*answer, Json(settings.outputPath));

        std::vector<JobStage> stages;
        std::vector<std::pair<std::size_t, std::string>> read;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // Only neighbouring repeats are folded together, so a return to reading after writing
            // shows up as a stage of its own.
            if (stages.empty() || stages.back() != seen[i].stage) stages.push_back(seen[i].stage);
            // Not folded, unlike the stages: a file reported twice while reading would make the
            // list longer than the three expected entries.
            if (seen[i].stage == JobStage::reading) read.emplace_back(seen[i].fileNumber, seen[i].fileName);
            if (i > 0) {
                EXPECT_GE(seen[i].percent, seen[i - 1].percent) << "report " << i;
            }
            EXPECT_EQ(seen[i].fileCount, files.size());
        }
        EXPECT_EQ(stages, job.stages);
        const std::vector<std::pair<std::size_t, std::string>> in_order{{1, "north.csv"}, {2, "south.csv"}, {3, "west.csv"}};
        EXPECT_EQ(read, in_order);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().percent, 100u);
        // The final report must have both row counts equal to the rows of the finished output, not
        // of the inputs: for the join that is 3000 although 9000 were read.
        EXPECT_EQ(seen.back().rowsDone, job.rows);
        EXPECT_EQ(seen.back().rowsTotal, job.rows);
        EXPECT_LT(seen[seen.size() - 2].percent, 100u) << "the whole is reached only once the file is in place";
        // Two of the jobs write merged.csv, so the file is removed to let the next one start
        // without an earlier output.
        std::filesystem::remove(settings.outputPath);
    }
}

TEST_F(MergeProgress, CancelAtAnyStageLeavesTheEarlierFileAndNothingElse) {
    struct Moment {
        std::string label;
        // Asked at each report until it first says yes; that report is where the job gets
        // cancelled.
        std::function<bool(const JobSnapshot&)> reached;
    };
    const std::vector<Moment> moments = {
        {"reading the first file", [](const JobSnapshot& s) { return s.stage == JobStage::reading; }},
        {"reading the last file",
         [](const JobSnapshot& s) { return s.stage == JobStage::reading && s.fileNumber == 3; }},
        {"merging", [](const JobSnapshot& s) { return s.stage == JobStage::merging; }},
        {"writing the first rows", [](const JobSnapshot& s) { return s.stage == JobStage::writing; }},
        {"writing later rows",
         [](const JobSnapshot& s) { return s.stage == JobStage::writing && s.rowsDone >= 2 * 1024; }},
    };
    for (const Job& job : jobs()) {
        for (const Moment& moment : moments) {
            SCOPED_TRACE(job.label + ", " + moment.label);
            const ExportSettings settings = settings_for(job);
            std::ofstream(settings.outputPath) << "the earlier result\n";
            // Taken after the earlier result is written, so the list holds the three inputs and
            // that file, and a leftover of the job would be an extra name.
            const std::vector<std::string> before = dir.entries();

            JobProgress progress;
            bool cancelled = false;
            int reports_after_cancel = 0;  // the job must stop at its next checkpoint
            progress.observe([&](const JobProgress& p) {
                // Counted before the cancel below, so the report that triggers it is not included
                // and any later one is, whatever its stage.
                if (cancelled) ++reports_after_cancel;
                if (!cancelled && moment.reached(p.snapshot())) {
                    // Called from inside a report, so the job must cope with its progress changing
                    // while it is being observed.
                    progress.cancel();
                    cancelled = true;
                }
            });
            auto answer = merge_and_export(files, settings, &progress);

            if (!cancelled) {  // a stage this kind of job does not have (a streamed job never merges)
                ASSERT_TRUE(answer.has_value()) << answer.error();
                // The job ran to its end and replaced the earlier result, so there is nothing to
                // compare, only the output to clear away.
                std::filesystem::remove(settings.outputPath);
                continue;
            }
            ASSERT_FALSE(answer.has_value());
            EXPECT_EQ(answer.error(), kMergeCancelled);
            EXPECT_EQ(reports_after_cancel, 0);
            EXPECT_EQ(read_text(settings.outputPath), "the earlier result\n");
            EXPECT_EQ(dir.entries(), before) << "no temporary file is left";
            // A cancelled job must not look finished to someone who reads only the last snapshot.
            EXPECT_NE(progress.snapshot().stage, JobStage::done);
            std::filesystem::remove(settings.outputPath);
        }
    }
}

TEST_F(MergeProgress, CancelledBeforeTheStartWritesNothing) {
    JobProgress progress;
    progress.cancel();
    // No earlier output is written in this test, so the check at the end is that the job does not
    // create one.
    const ExportSettings settings = settings_for(jobs().front());
    auto answer = merge_and_export(files, settings, &progress);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), kMergeCancelled);
    EXPECT_FALSE(std::filesystem::exists(settings.outputPath));
}

}  // namespace
}  // namespace colvane
