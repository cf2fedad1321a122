// The first rows of a merge read without merging everything: for every option and every number of
// rows asked for, the same columns, rows, total and failure as the first rows of the whole merge.
#include "merge/first_rows.h"

#include <gtest/gtest.h>

#include <functional>

#include "dataframe/load.h"
#include "merge/preview.h"
#include "merge/test_tables.h"

namespace colvane {
namespace {

using namespace colvane::testing;

class FirstRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        people = config_of(dir.write("people.csv", "Name;Age;Notes\nAnn;30;x\n\"Bo; \"\"Jr\"\"\";;\n;;\n  ;41;y\nCy;30;\n"));
        towns = config_of(dir.write("towns.tsv", "Age\tCity\tNotes\n52\tOslo, N\tz\n\tRome\n\n7\n30\tBern\tw\n"));
        header_only = config_of(dir.write("empty.csv", "City,Zip\n"));
        untitled = config_of(dir.write("title.csv", "just a title\n"));
        untitled.headerRow = 3;  // beyond the last row: a table without columns
        left = config_of(dir.write("left.csv", "ID,Name,City\n1,Ann,Oslo\n2,Bo,\n,Cy,Rome\n3,Di,Oslo\n2,Ed,Bern\n4,Fa,x\n"));
        right = config_of(dir.write("right.csv", "ID,City,Zip\n2,Lyon,69\n9,Nice,06\n2,Paris,75\n1,,01\n,Null,00\n3,Metz,57\n"));
        third = config_of(dir.write("third.csv", "Key,Zip,Extra,ID\n3,x,e3,q\n1,y,e1,r\n3,z,e9,s\n"));
    }

    // Every limit from none to past the end: each cuts the files at another place.
    void expect_same(const std::vector<FileConfig>& files, const MergeOptions& options, const std::string& label) {
        auto whole = merge_all(files, options);
        auto counted = merged_row_count(files, options);
        if (!whole) {
            EXPECT_EQ(counted, fail(whole.error())) << label;
        } else {
            EXPECT_EQ(counted, whole->height()) << label;
        }
        const std::size_t height = whole ? whole->height() : 3;
        for (std::size_t limit = 0; limit <= 2 * (height + 1); ++limit) {
            // Files this small are read whole either way: stopping early changes nothing.
            const ReadRest rest = limit % 2 == 0 ? ReadRest::Check : ReadRest::Stop;
            auto first = merge_first_rows(files, options, limit / 2, nullptr, rest);
            const std::string at = label + ", limit " + std::to_string(limit / 2) + (limit % 2 ? ", stopping" : "");
            if (!whole) {
                ASSERT_FALSE(first.has_value()) << at;
                EXPECT_EQ(first.error(), whole.error()) << at;
                continue;
            }
            ASSERT_TRUE(first.has_value()) << at << ": " << first.error();
            std::vector<std::size_t> rows;
            for (std::size_t r = 0; r < std::min(limit / 2, height); ++r) rows.push_back(r);
            EXPECT_EQ(spec_of(first->table), spec_of(whole->take(rows))) << at;
            EXPECT_EQ(first->table.names(), whole->names()) << at;
            if (first->totalRows) {
                EXPECT_EQ(*first->totalRows, height) << at;
            }
        }
    }

    TempDir dir;
    FileConfig people, towns, header_only, untitled, left, right, third;
};

TEST_F(FirstRowsTest, VerticalMergesGiveTheWholeMergesFirstRows) {
    struct Case {
        std::string label;
        std::function<void(MergeOptions&, std::vector<FileConfig>&)> change;
    };
    const std::vector<Case> cases{
        {"union", [](auto&, auto&) {}},
        {"common only", [](MergeOptions& o, auto&) { o.keepUnmatched = false; }},
        {"selected unmatched", [](MergeOptions& o, auto&) { o.selectedUnmatchedColumns = {"Zip", "Nope"}; }},
        {"column order", [](MergeOptions& o, auto&) { o.columnOrder = {"City", "Nope", "Name"}; }},
        {"strict order, nothing left",
         [](MergeOptions& o, auto&) {
             o.columnOrder = {"Nope"};
             o.strictColumnOrder = true;
         }},
        {"order lists a name twice", [](MergeOptions& o, auto&) { o.columnOrder = {"Age", "Age"}; }},
        {"one file excludes a column the others have",
         [](auto&, std::vector<FileConfig>& f) { f[0].excludedColumns = {"Notes"}; }},
        {"a file with every column excluded",
         [](auto&, std::vector<FileConfig>& f) { f[0].excludedColumns = {"Name", "Age", "Notes"}; }},
        {"blank rows skipped",
         [](auto&, std::vector<FileConfig>& f) {
             f[0].skipEmptyRows = true;
             f[1].skipEmptyRows = true;
         }},
        {"a file without columns first", [this](auto&, std::vector<FileConfig>& f) { f.insert(f.begin(), untitled); }},
        {"nothing in common",
         [this](MergeOptions& o, std::vector<FileConfig>& f) {
             o.keepUnmatched = false;
             f.push_back(header_only);
         }},
        {"source column", [](MergeOptions& o, auto&) { o.addSourceColumn = true; }},
        {"source column, nothing in common",
         [this](MergeOptions& o, std::vector<FileConfig>& f) {
             o.addSourceColumn = true;
             o.keepUnmatched = false;
             f.push_back(header_only);
         }},
        {"de-duplicated", [](MergeOptions& o, auto&) { o.deduplicate = true; }},
        {"a later file is gone",
         [this](auto&, std::vector<FileConfig>& f) { f.push_back(config_of(dir.file("gone.csv"))); }},
        {"a later file repeats a name",
         [this](auto&, std::vector<FileConfig>& f) { f.push_back(config_of(dir.write("twice.csv", "A,A\n1,2\n"))); }},
        {"a later file is not UTF-8",
         [this](auto&, std::vector<FileConfig>& f) { f.push_back(config_of(dir.write("bad.csv", "Age\n1\n\xff\n"))); }},
    };
    for (const Case& c : cases) {
        MergeOptions options;
        options.mergeDirection = "vertical";
        options.keepUnmatched = true;
        std::vector<FileConfig> files{people, towns, header_only};
        c.change(options, files);
        expect_same(files, options, c.label);
    }
}

TEST_F(FirstRowsTest, JoinsAndSideBySideMergesGiveTheWholeMergesFirstRows) {
    struct Case {
        std::string label;
        std::vector<std::string> joinColumns;
        std::function<void(MergeOptions&, std::vector<FileConfig>&)> change;
    };
    const std::vector<Case> cases{
        {"left join", {"ID"}, [](auto&, auto&) {}},
        {"inner join", {"ID"}, [](MergeOptions& o, auto&) { o.joinMatchedOnly = true; }},
        {"renamed clashes", {"ID"}, [](MergeOptions& o, auto&) { o.renameDuplicates = true; }},
        {"skipped clashes", {"ID"}, [](MergeOptions& o, auto&) { o.skipDuplicateColumns = true; }},
        {"three files on their own keys", {"ID", "", "Key"},
         [this](MergeOptions& o, std::vector<FileConfig>& f) {
             o.renameDuplicates = true;
             f.push_back(third);
         }},
        {"three files, inner", {"ID", "ID", "Key"},
         [this](MergeOptions& o, std::vector<FileConfig>& f) {
             o.joinMatchedOnly = true;
             f.push_back(third);
         }},
        {"the key excluded by the user", {"ID"},
         [](auto&, std::vector<FileConfig>& f) {
             f[0].excludedColumns = {"ID", "City"};
             f[1].excludedColumns = {"ID"};
         }},
        {"order and strict order", {"ID"},
         [](MergeOptions& o, auto&) {
             o.columnOrder = {"Zip", "ID"};
             o.strictColumnOrder = true;
         }},
        {"de-duplicated", {"ID"}, [](MergeOptions& o, auto&) { o.deduplicate = true; }},
        {"no key in file 1", {"Zip"}, [](auto&, auto&) {}},
        {"no key in file 3", {"ID"}, [this](auto&, std::vector<FileConfig>& f) { f.push_back(third); }},
        {"file 2 is gone", {"ID"}, [this](auto&, std::vector<FileConfig>& f) { f[1] = config_of(dir.file("gone.csv")); }},
        {"one file", {"ID"}, [](auto&, std::vector<FileConfig>& f) { f.pop_back(); }},
        {"by position", {}, [this](MergeOptions& o, std::vector<FileConfig>& f) {
             o.renameDuplicates = true;
             f[1] = config_of(dir.write("same_height.csv", "ID,Zip\n1,a\n2,b\n3,c\n4,d\n5,e\n6,f\n"));
         }},
        {"by position, clashing names", {}, [](auto&, auto&) {}},
    };
    for (const Case& c : cases) {
        MergeOptions options;
        options.mergeDirection = "horizontal";
        options.joinColumns = c.joinColumns;
        std::vector<FileConfig> files{left, right};
        c.change(options, files);
        expect_same(files, options, c.label);
    }
}

TEST_F(FirstRowsTest, TheTotalComesWithTheRowsOnlyWhenEveryRowWasRead) {
    MergeOptions options;
    options.mergeDirection = "vertical";
    options.keepUnmatched = true;
    EXPECT_EQ(merge_first_rows({people, towns}, options, 100).value().totalRows, 9u);
    EXPECT_EQ(merge_first_rows({people, towns}, options, 5).value().totalRows, std::nullopt);
    EXPECT_EQ(merge_first_rows({}, options, 5).value().totalRows, 0u);

    options.mergeDirection = "horizontal";
    options.joinColumns = {"ID"};
    EXPECT_EQ(merge_first_rows({left, right}, options, 100).value().totalRows, 6u);
    EXPECT_EQ(merge_first_rows({left, right}, options, 2).value().totalRows, std::nullopt);
}

// A file far larger than its first rows, with a byte that is not UTF-8 at its very end.
TEST_F(FirstRowsTest, TheFirstRowsStopReadingWhereTheyMay) {
    std::string text = "ID,Name\n";
    for (int i = 0; text.size() < (std::size_t{5} << 20); ++i) text += std::to_string(i) + ",somebody with a long name\n";
    text += "\xFF,bad\n";
    const FileConfig huge = config_of(dir.write("huge.csv", text));
    const std::string failure = load(huge).error();
    ASSERT_EQ(failure.rfind("UTF-8 decode error: ", 0), 0u) << failure;

    MergeOptions vertical;
    vertical.mergeDirection = "vertical";
    vertical.keepUnmatched = true;
    MergeOptions join;
    join.mergeDirection = "horizontal";
    join.joinColumns = {"ID"};
    for (const MergeOptions& options : {vertical, join}) {
        SCOPED_TRACE(options.mergeDirection);
        const std::vector<FileConfig> files{huge, left};
        // Stopping: the rows come, the bad byte unseen, and the total is left to the count.
        auto first = merge_first_rows(files, options, 100, nullptr, ReadRest::Stop);
        ASSERT_TRUE(first.has_value()) << first.error();
        EXPECT_EQ(first->table.height(), 100u);
        EXPECT_EQ(first->table.find("ID")->cells[99].text(), "99");
        EXPECT_EQ(first->totalRows, std::nullopt);
        EXPECT_EQ(merged_row_count(files, options), fail(failure));
        // Reading on: the failure is the answer, as the whole merge's.
        EXPECT_EQ(merge_first_rows(files, options, 100), fail(failure));
    }
    EXPECT_EQ(get_preview({huge}, "vertical", true, false, {}), fail(failure));
}

TEST_F(FirstRowsTest, ACancelledJobStops) {
    MergeOptions options;
    options.mergeDirection = "horizontal";
    options.joinColumns = {"ID"};
    JobProgress progress;
    progress.cancel();
    EXPECT_EQ(merge_first_rows({left, right}, options, 2, &progress), fail(std::string(kMergeCancelled)));
    EXPECT_EQ(merged_row_count({left, right}, options, &progress), fail(std::string(kMergeCancelled)));

    // A cancel that comes once the reading has begun.
    std::string many = "N\n";
    for (int i = 0; i < 1000; ++i) many += std::to_string(i) + "\n";
    JobProgress later;
    int reads = 0;
    later.observe([&](const JobProgress&) {
        if (++reads == 1) later.cancel();
    });
    options.mergeDirection = "vertical";
    EXPECT_EQ(merged_row_count({config_of(dir.write("many.csv", many))}, options, &later),
              fail(std::string(kMergeCancelled)));
}

}  // namespace
}  // namespace colvane
