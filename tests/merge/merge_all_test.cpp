/*
 * Runs whole merges end to end and checks the table or the error message that comes out. Most
 * tests write small files into a temporary directory, wrap the paths in FileConfig, set a
 * MergeOptions and compare the result of merge_all, turned into a TableSpec, with a literal one.
 * Column order and de-duplication are also called directly on tables built in memory, to pin their
 * rules without any loading. The last two tests cover the layers around the merge: the preview,
 * which returns rows as JSON, and the worker thread, which turns a thrown exception into an
 * ordinary error.
 */
#include "merge/merge_all.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "dataframe/load.h"
#include "merge/preview.h"
#include "merge/test_tables.h"
#include "merge/worker_thread.h"
#include "failure_of.h"

namespace colvane {
namespace {

using namespace colvane::testing;

// The options name a join column and an order column that no table can supply, so an empty file
// list has to succeed before either name could be reported as not found.
TEST(MergeAll, EmptyFileListGivesTheEmptyTable) {
    for (const char* direction : {"vertical", "horizontal"}) {
        MergeOptions options;
        options.mergeDirection = direction;
        options.joinColumns = {"ID"};
        options.columnOrder = {"A"};
        auto merged = merge_all({}, options);
        ASSERT_TRUE(merged.has_value());
        EXPECT_EQ(merged->width(), 0u);
        EXPECT_EQ(merged->height(), 0u);
    }
}

// The expected text comes from calling load on the bad file itself, so the test holds whatever the
// wording, as long as the merge adds nothing to it. The good file stands first, which shows that
// one successful load does not hide a later failure. Both directions run without a join column and
// then with one.
TEST(MergeAll, LoadingErrorsPassUnchanged) {
    TempDir dir;
    FileConfig good = config_of(dir.write("a.csv", "A\n1\n"));
    FileConfig gone = config_of(dir.file("deleted.csv"));
    FileConfig odd = config_of(dir.write("notes.pdf", "A\n"));
    for (const FileConfig& bad : {gone, odd}) {
        auto expected = load(bad);
        ASSERT_FALSE(expected.has_value());
        for (const char* direction : {"vertical", "horizontal"}) {
            MergeOptions options;
            options.mergeDirection = direction;
            EXPECT_EQ(failure_of(merge_all({good, bad}, options)), expected.error()) << direction;
            options.joinColumns = {"A"};
            EXPECT_EQ(failure_of(merge_all({good, bad}, options)), expected.error()) << direction;
        }
    }
    // Comparing two calls with each other would also pass if both messages were wrong, so this one
    // is pinned literally.
    EXPECT_EQ(failure_of(load(odd)), "Unsupported format: .pdf");
}

// File 1 alone excludes Notes, yet the vertical result loses the whole column, including file 2's
// n2. Stacked rows share one column, so an exclusion in one file counts for the result.
TEST(MergeAll, ExcludedColumnsAreDroppedAfterVerticalMergesOnly) {
    TempDir dir;
    FileConfig f1 = config_of(dir.write("a.csv", "A,Notes\n1,n1\n"), {"Notes"});
    FileConfig f2 = config_of(dir.write("b.csv", "A,Notes\n2,n2\n"));
    MergeOptions vertical;
    vertical.keepUnmatched = true;
    auto v = merge_all({f1, f2}, vertical);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(spec_of(*v), (TableSpec{{"A", {"1", "2"}}}));

    // Side by side, an exclusion touches just its own file: file 1's Notes is gone before the
    // names are compared, so file 2's Notes clashes with nothing and keeps its plain name, while A
    // clashes and becomes A_2.
    MergeOptions horizontal;
    horizontal.mergeDirection = "horizontal";
    horizontal.renameDuplicates = true;
    auto h = merge_all({f1, f2}, horizontal);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(spec_of(*h), (TableSpec{{"A", {"1"}}, {"A_2", {"2"}}, {"Notes", {"n2"}}}));
}

// The options for both directions are set in every case, so the direction word alone decides the
// outcome. Different case, a trailing space or an empty word all fall back to stacking instead of
// failing.
TEST(MergeAll, OnlyTheExactWordHorizontalSelectsTheHorizontalMerge) {
    TempDir dir;
    std::vector<FileConfig> files{config_of(dir.write("a.csv", "ID,A\n1,a\n")),
                                  config_of(dir.write("b.csv", "ID,B\n1,b\n"))};
    const TableSpec stacked{{"ID", {"1", "1"}}, {"A", {"a", kMissing}}, {"B", {kMissing, "b"}}};
    const TableSpec joined{{"ID", {"1"}}, {"A", {"a"}}, {"B", {"b"}}};
    struct Case {
        const char* direction;
        const TableSpec& expected;
    };
    for (const Case& c : {Case{"horizontal", joined}, Case{"Horizontal", stacked}, Case{"HORIZONTAL", stacked},
                          Case{"horizontal ", stacked}, Case{"", stacked}, Case{"vertical", stacked}}) {
        MergeOptions options;
        options.mergeDirection = c.direction;
        options.keepUnmatched = true;
        options.joinColumns = {"ID"};
        auto merged = merge_all(files, options);
        ASSERT_TRUE(merged.has_value()) << merged.error();
        EXPECT_EQ(spec_of(*merged), c.expected) << "'" << c.direction << "'";
    }
}

// Listed columns come first in the order given, and listed names the table lacks are passed over.
// The remaining columns follow in table order, or are dropped when strict: {X, C} gives C, A, B
// here, but would give just C under a strict order.
TEST(ColumnOrder, Cases) {
    StringTable t = table_of({{"A", {"1"}}, {"B", {"2"}}, {"C", {"3"}}});
    struct Case {
        std::vector<std::string> order;
        bool strict;
        std::vector<std::string> expected;
    };
    for (const Case& c : std::vector<Case>{
             {{"B", "A"}, false, {"B", "A", "C"}},
             {{"B", "A"}, true, {"B", "A"}},
             {{"X", "C"}, false, {"C", "A", "B"}},
             {{"X", "Y"}, true, {}},
         }) {
        auto ordered = apply_column_order(t, c.order, c.strict);
        ASSERT_TRUE(ordered.has_value());
        EXPECT_EQ(ordered->names(), c.expected);
    }
    // With no column left there are no rows either: the height is 0 although t has one row.
    auto nothing = apply_column_order(t, {"X"}, true);
    ASSERT_TRUE(nothing.has_value());
    EXPECT_EQ(nothing->height(), 0u);
    // A name listed twice is refused, not collapsed, because it would put two columns called B in
    // one table.
    EXPECT_EQ(failure_of(apply_column_order(t, {"B", "A", "B"}, false)),
              "Column reorder failed: duplicate: column with name 'B' has more than one occurrence");
}

// A missing cell and an empty text are different values. Counting from 0, row 4 (missing, empty)
// and row 5 (empty, missing) both stay, while row 6 repeats row 4 and goes, as rows 2 and 3 repeat
// row 0.
TEST(Deduplicate, KeepsFirstOccurrencesInOrder) {
    StringTable t = table_of({{"A", {"x", "y", "x", "x", kMissing, "", kMissing}},
                              {"B", {"1", "1", "1", "1", "", kMissing, ""}}});
    StringTable once = drop_repeated_rows(t);
    EXPECT_EQ(spec_of(once), (TableSpec{{"A", {"x", "y", kMissing, ""}}, {"B", {"1", "1", "", kMissing}}}));
}

// The order of the steps shows in the row count. Column C holds 3, 4, 3, so de-duplicating before
// the strict order drops C would keep two rows, and both would then read 2, 1. File 2 lists its
// columns in reverse, so the rows are equal only because columns are matched by name.
TEST(MergeAll, FinishingStepsRunInOrder) {
    TempDir dir;
    FileConfig f1 = config_of(dir.write("a.csv", "A,B,C\n1,2,3\n1,2,4\n"));
    FileConfig f2 = config_of(dir.write("b.csv", "C,B,A\n3,2,1\n"));
    MergeOptions options;
    options.keepUnmatched = true;
    options.columnOrder = {"B", "A"};
    options.strictColumnOrder = true;
    options.deduplicate = true;  // after the order, only B and A remain: three equal rows become one
    auto merged = merge_all({f1, f2}, options);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(spec_of(*merged), (TableSpec{{"B", {"2"}}, {"A", {"1"}}}));
}

// The file without rows sits between the other two, so the names must follow the real row counts:
// none.csv labels nothing, and z still belongs to feb.csv.
TEST(SourceColumn, NamesEachRowsFileAsTheLastColumn) {
    TempDir dir;
    FileConfig f1 = config_of(dir.write("jan.csv", "A,B\n1,x\n2,y\n"));
    FileConfig f2 = config_of(dir.write("feb.csv", "B\nz\n"));
    FileConfig empty = config_of(dir.write("none.csv", "A\n"));
    MergeOptions options;
    options.keepUnmatched = true;
    options.addSourceColumn = true;
    auto merged = merge_all({f1, empty, f2}, options);
    ASSERT_TRUE(merged.has_value()) << merged.error();
    EXPECT_EQ(spec_of(*merged), (TableSpec{{"A", {"1", "2", kMissing}},
                                           {"B", {"x", "y", "z"}},
                                           {"Source file", {"jan.csv", "jan.csv", "feb.csv"}}}));

    // Placed by the column order like any other column, and kept by a strict one only when listed.
    options.columnOrder = {"Source file", "B"};
    options.strictColumnOrder = true;
    auto ordered = merge_all({f1, f2}, options);
    ASSERT_TRUE(ordered.has_value()) << ordered.error();
    EXPECT_EQ(ordered->names(), (std::vector<std::string>{"Source file", "B"}));

    // A merge left without columns has no rows: the added column stands alone, empty.
    MergeOptions common_only;
    // keepUnmatched stays at its default here, so only shared columns are kept, and A, B and C
    // have none in common.
    common_only.addSourceColumn = true;
    FileConfig other = config_of(dir.write("other.csv", "C\n5\n"));
    auto nothing = merge_all({f1, other}, common_only);
    ASSERT_TRUE(nothing.has_value()) << nothing.error();
    EXPECT_EQ(spec_of(*nothing), (TableSpec{{"Source file", {}}}));
}

// The number starts at 2 and rises until the name is free in the headers of all files, even for a
// column that is excluded from the result. The comparison is exact, so a lower-case name does not
// count, and a taken _3 does not matter while the plain name is free.
TEST(SourceColumn, TakesTheNextFreeNameWhenAFileUsesIt) {
    TempDir dir;
    struct Case {
        std::string label;
        std::string header;
        std::vector<std::string> excluded;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"a file has the name", "Source file,A", {}, "Source file_2"},
        {"and the next one", "Source file,Source file_2,A", {}, "Source file_3"},
        {"the name excluded by a file still counts", "Source file,A", {"Source file"}, "Source file_2"},
        {"a similar name does not", "source file,Source file_3,A", {}, "Source file"},
    };
    for (const Case& c : cases) {
        FileConfig f1 = config_of(dir.write("a.csv", "A\n1\n"));
        // The data row gets as many commas as the header, so the field count matches and only the
        // last field is filled: a header with three names gives ",,2".
        FileConfig f2 = config_of(dir.write("b.csv", c.header + "\n" + std::string(std::count(c.header.begin(), c.header.end(), ','), ',') + "2\n"), c.excluded);
        MergeOptions options;
        options.keepUnmatched = true;
        options.addSourceColumn = true;
        auto merged = merge_all({f1, f2}, options);
        ASSERT_TRUE(merged.has_value()) << c.label << ": " << merged.error();
        ASSERT_TRUE(merged->has(c.expected)) << c.label;
        // Looking at the last entry also pins the position of the added column, not just its name.
        EXPECT_EQ(spec_of(*merged).back(), (std::pair<std::string, Texts>{c.expected, {"a.csv", "b.csv"}})) << c.label;
    }
}

// Two sheets of one workbook are told apart by the sheet's name; a workbook listed once per sheet,
// or a text file listed twice (it has no sheets), keeps its plain name.
TEST(SourceColumn, NamesTheSheetWhenAWorkbookIsListedWithTwoSheets) {
    const std::string book = std::string(COLVANE_FIXTURES) + "/workbooks/months.xlsx";
    FileConfig jan = config_of(book);
    FileConfig mar = config_of(book);
    mar.sheetIndex = 2;
    MergeOptions options;
    options.keepUnmatched = true;
    options.addSourceColumn = true;
    auto merged = merge_all({jan, mar}, options);
    ASSERT_TRUE(merged.has_value()) << merged.error();
    EXPECT_EQ(spec_of(*merged).back(),
              (std::pair<std::string, Texts>{"Source file", {"months.xlsx (Jan)", "months.xlsx (Jan)",
                                                             "months.xlsx (Mar)", "months.xlsx (Mar)"}}));

    TempDir dir;
    const FileConfig csv = config_of(dir.write("a.csv", "Customer ID\nx\n"));
    FileConfig csv_other_sheet = csv;
    csv_other_sheet.sheetIndex = 1;
    // The sheet's name appears only when one workbook is listed with different sheets. The same
    // sheet twice gives four rows with the plain name, and a differing sheetIndex on a text file
    // changes nothing.
    const std::vector<std::pair<std::vector<FileConfig>, Texts>> plain_cases{
        {{jan, jan}, Texts(4, "months.xlsx")},
        {{jan, csv}, {"months.xlsx", "months.xlsx", "a.csv"}},
        {{csv, csv_other_sheet}, {"a.csv", "a.csv"}},
    };
    for (const auto& [files, expected] : plain_cases) {
        auto plain = merge_all(files, options);
        ASSERT_TRUE(plain.has_value()) << plain.error();
        EXPECT_EQ(spec_of(*plain).back().second, expected);
    }
}

TEST(ColumnMap, RenamedColumnsMatchExcludeAndOrderByTheirNewNames) {
    TempDir dir;
    FileConfig a = config_of(dir.write("a.csv", "Customer ID,Total\n1,5\n"));
    FileConfig b = config_of(dir.write("b.csv", "customer_id,Total,Note\n2,6,x\n"));
    FileConfig c = config_of(dir.write("c.txt", "CustomerID|Total\n3|7\n"));
    b.columnMap = {{"customer_id", "Customer ID"}};
    c.columnMap = {{"CustomerID", "Customer ID"}};
    // Note exists in b alone, so the default options drop it. The two mapped names must already be
    // in place when the common columns are worked out, or Customer ID would be lost too.
    MergeOptions options;
    auto common = merge_all({a, b, c}, options);
    ASSERT_TRUE(common.has_value()) << common.error();
    EXPECT_EQ(spec_of(*common), (TableSpec{{"Customer ID", {"1", "2", "3"}}, {"Total", {"5", "6", "7"}}}));

    // Order and exclusions name the new names; the old name means nothing any more.
    options.keepUnmatched = true;
    options.columnOrder = {"Remark", "Customer ID"};
    options.strictColumnOrder = true;
    b.columnMap["Note"] = "Remark";
    // This excludes the name from before the mapping, which no longer matches anything, so c's
    // value 3 is still in the result.
    c.excludedColumns = {"CustomerID"};
    auto ordered = merge_all({a, b, c}, options);
    ASSERT_TRUE(ordered.has_value()) << ordered.error();
    EXPECT_EQ(spec_of(*ordered), (TableSpec{{"Remark", {kMissing, "x", kMissing}}, {"Customer ID", {"1", "2", "3"}}}));

    // The added source column steps aside for a column mapped onto its name.
    MergeOptions source;
    source.keepUnmatched = true;
    source.addSourceColumn = true;
    // Assigning a new map also discards the customer_id entry, which is why that column shows up
    // under its old name below.
    b.columnMap = {{"Note", "Source file"}};
    auto sourced = merge_all({a, b}, source);
    ASSERT_TRUE(sourced.has_value()) << sourced.error();
    EXPECT_EQ(sourced->names(), (std::vector<std::string>{"Customer ID", "Total", "customer_id", "Source file", "Source file_2"}));

    // A horizontal join keys on the new name, and a refusal ends the merge with its message.
    MergeOptions join;
    join.mergeDirection = "horizontal";
    join.joinColumns = {"Customer ID"};
    join.renameDuplicates = true;
    b.columnMap = {{"customer_id", "Customer ID"}};
    auto joined = merge_all({a, b}, join);
    ASSERT_TRUE(joined.has_value()) << joined.error();
    EXPECT_EQ(joined->names(), (std::vector<std::string>{"Customer ID", "Total", "Total_2", "Note"}));
    // Total is already a column of b, so the mapping would give one file two columns of that name.
    // The merge fails instead of choosing between them.
    b.columnMap = {{"customer_id", "Total"}};
    EXPECT_EQ(failure_of(merge_all({a, b}, options)),
              "Could not rename the columns of 'b.csv': 'customer_id' cannot become 'Total', a column the file already has");
}

// The first merge reads both files as UTF-8 and fails in the old one. Its header line takes bytes
// 0 to 9, Z and o are 10 and 11, so the lone byte EB is at index 12. Setting the encoding on that
// file alone mends the merge, and its text comes out as UTF-8 beside the other file's unchanged
// text.
TEST(MergeAll, ReadsEachTextFileInItsOwnEncoding) {
    TempDir dir;
    FileConfig modern = config_of(dir.write("new.csv", "Name,City\nAnn,K\xC3\xB6ln\n"));
    FileConfig old = config_of(dir.write("old.csv", "Name;City\nZo\xEB;M\xE1laga\n"));
    MergeOptions options;
    options.keepUnmatched = true;
    EXPECT_EQ(failure_of(merge_all({modern, old}, options)),
              "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 12");
    old.encoding = TextEncoding::Windows1252;
    auto merged = merge_all({modern, old}, options);
    ASSERT_TRUE(merged.has_value()) << merged.error();
    EXPECT_EQ(spec_of(*merged), (TableSpec{{"Name", {"Ann", "Zo\xC3\xAB"}}, {"City", {"K\xC3\xB6ln", "M\xC3\xA1laga"}}}));
}

TEST(Preview, FirstHundredRowsWithMissingAsEmptyText) {
    TempDir dir;
    std::string big = "N,M\n";
    // Row 1 gets an empty M field, which loads as missing; the preview must show it as "" and not
    // as null.
    for (int i = 0; i < 250; ++i) big += std::to_string(i) + (i == 1 ? ",\n" : ",m\n");
    FileConfig f1 = config_of(dir.write("a.csv", big));
    auto preview = get_preview({f1}, "vertical", false, false, {});
    ASSERT_TRUE(preview.has_value()) << preview.error();
    ASSERT_EQ(preview->size(), 100u);
    EXPECT_EQ((*preview)[0], (Json{{"N", "0"}, {"M", "m"}}));
    EXPECT_EQ((*preview)[1], (Json{{"N", "1"}, {"M", ""}}));
    EXPECT_EQ((*preview)[99], (Json{{"N", "99"}, {"M", "m"}}));

    EXPECT_EQ(get_preview({}, "vertical", false, false, {}).value(), Json::array());
    EXPECT_EQ(failure_of(get_preview({f1, config_of(dir.file("gone.csv"))}, "vertical", false, false, {})),
              failure_of(load(config_of(dir.file("gone.csv")))));
    // Joining the file with itself leaves row 1 without M on both sides, so M and the renamed M_2
    // must both come out as empty text.
    auto joined = get_preview({f1, f1}, "horizontal", false, true, {"N"});
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ((*joined)[1], (Json{{"N", "1"}, {"M", ""}, {"M_2", ""}}));
}

TEST(WorkerThread, RunsOnALargeStackAndTurnsEscapesIntoTheMessage) {
    auto stack = run_on_worker(
        [] {
            // pthread_getattr_np reads the attributes of the running thread, so the size is what
            // the worker really got, not what was asked for. It fills an attribute object that has
            // to be destroyed, and the size travels back as JSON because that is the worker's
            // result type.
            pthread_attr_t attributes;
            pthread_getattr_np(pthread_self(), &attributes);
            std::size_t size = 0;
            pthread_attr_getstacksize(&attributes, &size);
            pthread_attr_destroy(&attributes);
            return Result<Json>(Json(size));
        },
        "panicked");
    ASSERT_TRUE(stack.has_value());
    EXPECT_GE(stack->get<std::size_t>(), kWorkerStackSize);

    // The caller's message replaces the exception's own text, so "boom" does not appear. An error
    // that the job returns itself passes through, and the "x" given below goes unused.
    EXPECT_EQ(run_on_worker([]() -> Result<Json> { throw std::runtime_error("boom"); }, "Merge thread panicked").error(),
              "Merge thread panicked");
    EXPECT_EQ(run_on_worker([]() -> Result<Json> { return fail("plain"); }, "x").error(), "plain");
}

}  // namespace
}  // namespace colvane
