// Following and stopping merge jobs by id: the list of running jobs, and the three commands
// that use it (merge_and_export with a jobId, merge_progress, cancel_merge).
#include "lib/merge_jobs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/command.h"
#include "lib/command_table.h"
#include "lib/lib_test_support.h"

namespace colvane {
namespace {

using namespace colvane::testing;

TEST(MergeJobs, AJobIsListedWhileItsHandleLives) {
    MergeJobs jobs;
    EXPECT_FALSE(jobs.snapshot("a").has_value());
    {
        // The handle's lifetime is the job's lifetime: leaving this block destroys it and takes
        // the id off the list, which the lines after the block depend on.
        auto job = jobs.start("a");
        ASSERT_TRUE(job.has_value());
        (*job)->reading(1, 4, "sales.csv");
        auto seen = jobs.snapshot("a");
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->stage, JobStage::reading);
        // reading() takes an index counted from 0 while the snapshot counts from 1, so index 1 of
        // 4 files is shown as file 2.
        EXPECT_EQ(seen->fileNumber, 2u);
        EXPECT_EQ(seen->fileName, "sales.csv");

        // A second start under a listed id is refused with a message, and the first job keeps
        // running under it.
        auto twice = jobs.start("a");
        ASSERT_FALSE(twice.has_value());
        EXPECT_EQ(twice.error(), "A merge with the job id 'a' is already running.");

        // The cancel goes through the list by id and is seen through the handle, which is how a
        // running merge learns of it.
        jobs.cancel("a");
        EXPECT_TRUE((*job)->cancelled());
    }
    EXPECT_FALSE(jobs.snapshot("a").has_value());
    auto again = jobs.start("a");
    ASSERT_TRUE(again.has_value()) << "an id is free again once its job has ended";
    EXPECT_FALSE((*again)->cancelled()) << "a cancel of an ended job does not carry over";
}

TEST(MergeJobs, CancelAllStopsEveryRunningJobAndNoLaterOne) {
    MergeJobs jobs;
    auto a = jobs.start("a");
    auto b = jobs.start("b");
    ASSERT_TRUE(a.has_value() && b.has_value());
    // This marks the jobs listed at this moment and leaves nothing behind for ids that start
    // afterwards, unlike a cancel of one id that is not running yet.
    jobs.cancel_all();
    EXPECT_TRUE((*a)->cancelled());
    EXPECT_TRUE((*b)->cancelled());
    auto later = jobs.start("c");
    ASSERT_TRUE(later.has_value());
    EXPECT_FALSE((*later)->cancelled());
}

TEST(MergeJobs, ACancelThatOvertakesItsJobStillStopsIt) {
    MergeJobs jobs;
    // No job has this id yet, so the cancel is kept and applied when a job of that id starts.
    jobs.cancel("early");
    auto job = jobs.start("early");
    ASSERT_TRUE(job.has_value());
    EXPECT_TRUE((*job)->cancelled());
    // The kept cancel belongs to its own id alone; a job started under another id is not touched.
    EXPECT_FALSE((*jobs.start("other"))->cancelled());
}

TEST(MergeJobs, JobsStartedAfterAnObserverIsSetReportToIt) {
    MergeJobs jobs;
    auto before = jobs.start("before");
    std::vector<std::string> seen;
    // A job takes its observer when it starts. The job started above has none and stays silent
    // even though it reports after this call.
    jobs.observe_jobs([&](const JobProgress& job) { seen.push_back(job.snapshot().fileName); });
    auto after = jobs.start("after");
    ASSERT_TRUE(before.has_value() && after.has_value());
    (*before)->reading(0, 2, "a.csv");
    (*after)->reading(1, 2, "b.csv");
    EXPECT_EQ(seen, std::vector<std::string>{"b.csv"});
    jobs.observe_jobs(nullptr);
    auto last = jobs.start("last");
    ASSERT_TRUE(last.has_value());
    (*last)->reading(0, 1, "c.csv");
    EXPECT_EQ(seen, std::vector<std::string>{"b.csv"}) << "no observer once it is taken away";
}

// The commands, through the command table as the page calls them.
class MergeJobCommands : public ::testing::Test {
protected:
    // As in the table itself, a missing command and a failing command are two layers: the first
    // fails the test here, the second is handed back for the test to examine.
    Result<Json> call(std::string_view name, const Json& args) {
        auto answer = invoke_command(command_table(), name, args.dump(), ShellContext{});
        EXPECT_TRUE(answer.has_value()) << name;
        return answer ? *answer : fail("no such command");
    }

    Json request(const Json& job_id) const {
        Json file = {{"path", input.string()}, {"sheetIndex", 0}, {"headerRow", 0}, {"columnMap", Json::object()},
                     {"skipEmptyRows", false}, {"excludedColumns", Json::array()}};
        Json settings = {{"outputPath", output.string()}, {"format", "csv"}, {"includeHeader", true},
                         {"deduplicate", false}, {"mergeDirection", "vertical"}, {"keepUnmatched", true},
                         {"selectedUnmatchedColumns", Json::array()}, {"renameDuplicates", false},
                         {"skipDuplicateColumns", false}, {"joinColumns", Json::array()},
                         {"joinMatchedOnly", false}, {"columnOrder", Json::array()}, {"strictColumnOrder", false}};
        Json args = {{"files", Json::array({file})}, {"settings", settings}};
        // A discarded value stands for a request without any jobId member, which differs from a
        // jobId of null that is sent as such.
        if (!job_id.is_discarded()) args["jobId"] = job_id;
        return args;
    }

    void SetUp() override { write_text(input, "id,name\n1,Ann\n"); }

    // Members are initialised in the order they are declared, so the folder must stay above the
    // two paths that are built from it.
    TempFolder folder;
    std::filesystem::path input = folder.path() / "in.csv";
    std::filesystem::path output = folder.path() / "out.csv";
};

TEST_F(MergeJobCommands, WithoutAJobIdOrWithNullTheMergeRunsAsBefore) {
    for (const Json& job_id : {Json(Json::value_t::discarded), Json(nullptr), Json("job-1")}) {
        SCOPED_TRACE(job_id.dump());
        EXPECT_EQ(call("merge_and_export", request(job_id)), Result<Json>(Json(output.string())));
        EXPECT_EQ(read_text(output), "id,name\n1,Ann\n");
        // Without this, the file of an earlier round could satisfy the next round's read.
        std::filesystem::remove(output);
    }
    EXPECT_EQ(call("merge_progress", {{"jobId", "job-1"}}), Result<Json>(Json(nullptr))) << "an ended job is gone";
}

TEST_F(MergeJobCommands, CancelMergeStopsTheJobOfThatId) {
    // Cancelling before the merge starts needs no second thread and no timing: the kept cancel
    // meets the job as it begins. The command answers null although no such job is running.
    EXPECT_EQ(call("cancel_merge", {{"jobId", "job-2"}}), Result<Json>(Json(nullptr)));
    auto answer = call("merge_and_export", request("job-2"));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Merge cancelled");
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(MergeJobCommands, APreviewGivesItsRowsFirstAndStopsWhenCancelled) {
    std::string rows = "id,name\n";
    // 150 rows are more than a preview returns, so the two figures differ: totalRows is 150 while
    // rows holds the first 100.
    for (int i = 0; i < 150; ++i) rows += std::to_string(i) + ",n\n";
    write_text(input, rows);
    Json args = request(Json(Json::value_t::discarded));
    auto whole = call("preview_merge", args);
    ASSERT_TRUE(whole.has_value()) << whole.error();
    EXPECT_EQ((*whole)["totalRows"], 150);
    EXPECT_EQ((*whole)["rows"].size(), 100u);

    // Without the count the rows come alone; the count follows from its own command.
    args["countRows"] = false;
    auto first = call("preview_merge", args);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ((*first)["totalRows"], nullptr);
    EXPECT_EQ((*first)["rows"], (*whole)["rows"]);
    EXPECT_EQ(call("preview_row_count", request(Json(Json::value_t::discarded))), Result<Json>(Json(150)));

    // The same early cancel is used for the preview and for the count, each with its own id, since
    // both commands accept a jobId and end with the message a cancelled merge gives.
    EXPECT_EQ(call("cancel_merge", {{"jobId", "preview-1"}}), Result<Json>(Json(nullptr)));
    EXPECT_EQ(call("preview_merge", request("preview-1")), fail(std::string("Merge cancelled")));
    EXPECT_EQ(call("cancel_merge", {{"jobId", "count-1"}}), Result<Json>(Json(nullptr)));
    EXPECT_EQ(call("preview_row_count", request("count-1")), fail(std::string("Merge cancelled")));
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(MergeJobCommands, AJobIdMustBeText) {
    // The number is refused while the arguments are decoded, before any merging, so no output file
    // appears.
    auto answer = call("merge_and_export", request(7));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "invalid args `jobId` for command `merge_and_export`: invalid type: integer `7`, expected a string");
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST(MergeJobSnapshot, EncodesEveryMember) {
    // The percent is passed on as it stands and not worked out from the rows: 420000 of 1000000
    // would be 42, but 47 goes in and 47 comes out.
    JobSnapshot s{JobStage::writing, 3, 10, "sales.csv", 420000, 1000000, 47, true};
    EXPECT_EQ(encode_job_snapshot(s),
              Json({{"stage", "writing"}, {"fileNumber", 3}, {"fileCount", 10}, {"fileName", "sales.csv"},
                    {"rowsDone", 420000}, {"rowsTotal", 1000000}, {"percent", 47}, {"cancelRequested", true}}));
}

}  // namespace
}  // namespace colvane
