// merge_and_export and get_preview through the real command runner, as the page reaches them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dataframe/load.h"
#include "merge/test_tables.h"
#include "types/json.h"

namespace colvane {
namespace {

using namespace colvane::testing;

// Inside single quotes the shell treats only the quote itself as special, so each one closes the
// string, adds an escaped quote and reopens it: it's becomes 'it'\''s'. The double quotes, spaces
// and semicolons of the JSON pass through unchanged.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The one line colvane-invoke prints, parsed.
Json invoke(const std::string& command, const Json& args) {
    std::string line = std::string(COLVANE_INVOKE) + " " + command + " " + quoted(args.dump());
    std::FILE* pipe = ::popen(line.c_str(), "r");
    // A null value equals none of the expected answers, so a command that could not be started
    // shows up as a failed comparison.
    if (pipe == nullptr) return Json();
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
    // With exceptions turned off, malformed output gives a discarded value, and the caller's
    // comparison fails instead of the test throwing. The exit status is not looked at; the printed
    // answer alone decides.
    return Json::parse(out, nullptr, false);
}

// The JSON form of one input file. Nothing is opened here, so the path may name a file that does
// not exist. A braced list such as {"Notes"} passed as excluded becomes a JSON array.
Json file_config(const std::string& path, Json excluded = Json::array()) {
    return Json{{"path", path},       {"sheetIndex", 0},         {"headerRow", 0},
                {"columnMap", Json::object()}, {"skipEmptyRows", false}, {"excludedColumns", excluded}};
}

// A complete settings object that the tests then alter member by member. It has to be complete
// because a missing key, such as outputPath, makes the command refuse its arguments before any
// work is done.
Json export_settings(const std::string& output, const std::string& format) {
    return Json{{"outputPath", output},
                {"format", format},
                {"includeHeader", true},
                {"deduplicate", false},
                {"mergeDirection", "vertical"},
                {"keepUnmatched", true},
                {"selectedUnmatchedColumns", Json::array()},
                {"renameDuplicates", false},
                {"skipDuplicateColumns", false},
                {"joinColumns", Json::array()},
                {"joinMatchedOnly", false},
                {"columnOrder", Json::array()},
                {"strictColumnOrder", false}};
}

class Invoke : public ::testing::Test {
protected:
    // The inputs share only Age and use different separators. Each has a quoted field containing
    // its own separator, and the last town has an empty Age. The fixture is made anew for each
    // test, so each starts with just these two files in its directory.
    void SetUp() override {
        files = Json::array({file_config(dir.write("people.csv", "Name;Age\nAnn;30\n\"Bo; Jr\";41\n")),
                             file_config(dir.write("towns.csv", "Age,City\n52,\"Oslo, N\"\n,Rome\n"))});
    }
    TempDir dir;
    Json files;
};

TEST_F(Invoke, MergeAndExportWritesEveryFormat) {
    struct Case {
        std::string format;
        std::string expected;
    };
    // Columns are the union in order of first appearance, because keepUnmatched is on and no
    // selection narrows it. Quoting follows the output separator, not the input's: "Oslo, N" is
    // quoted in csv only, "Bo; Jr" in the semicolon-separated txt only, and neither in tsv.
    for (const Case& c : std::vector<Case>{
             {"csv", "Name,Age,City\nAnn,30,\nBo; Jr,41,\n,52,\"Oslo, N\"\n,,Rome\n"},
             {"tsv", "Name\tAge\tCity\nAnn\t30\t\nBo; Jr\t41\t\n\t52\tOslo, N\n\t\tRome\n"},
             // The first input file is semicolon-separated.
             {"txt", "Name;Age;City\nAnn;30;\n\"Bo; Jr\";41;\n;52;Oslo, N\n;;Rome\n"},
         }) {
        std::string output = dir.file("merged." + c.format);
        Json answer = invoke("merge_and_export", {{"files", files}, {"settings", export_settings(output, c.format)}});
        EXPECT_EQ(answer, (Json{{"ok", output}})) << c.format;
        EXPECT_EQ(read_text(output), c.expected) << c.format;
    }

    std::string output = dir.file("merged.xlsx");
    Json settings = export_settings(output, "xlsx");
    settings["selectedUnmatchedColumns"] = {"City"};
    EXPECT_EQ(invoke("merge_and_export", {{"files", files}, {"settings", settings}}), (Json{{"ok", output}}));
    EXPECT_GT(read_text(output).size(), 0u);
    // A workbook is a zip archive, and those begin with the bytes PK.
    EXPECT_EQ(read_text(output).substr(0, 2), "PK");
}

TEST_F(Invoke, WorkbookAndTextInputsMixed) {
    // A workbook written by one job is an input of the next, next to a text file.
    std::string book = dir.file("people.xlsx");
    Json first = files;
    // Drops the towns file, so the workbook holds only the people and can stand in for people.csv
    // below.
    first.erase(1);
    ASSERT_EQ(invoke("merge_and_export", {{"files", first}, {"settings", export_settings(book, "xlsx")}}),
              (Json{{"ok", book}}));

    Json mixed = Json::array({file_config(book), files[1]});
    std::string output = dir.file("mixed.csv");
    Json settings = export_settings(output, "csv");
    // Age is not listed and strictColumnOrder is off, so it is kept and follows the listed
    // columns.
    settings["columnOrder"] = {"City", "Name"};
    ASSERT_EQ(invoke("merge_and_export", {{"files", mixed}, {"settings", settings}}), (Json{{"ok", output}}));
    EXPECT_EQ(read_text(output), "City,Name,Age\n,Ann,30\n,Bo; Jr,41\n\"Oslo, N\",,52\nRome,,\n");

    // The towns come first here. Their ages, 52 and empty, match neither 30 nor 41, yet both rows
    // stay because unmatched rows of the first file are kept; their Name is shown as an empty
    // string.
    Json join{{"files", Json::array({files[1], file_config(book)})},
              {"mergeDirection", "horizontal"},
              {"keepUnmatched", false},
              {"renameDuplicates", false},
              {"joinColumns", {"Age"}}};
    EXPECT_EQ(invoke("get_preview", join), Json::parse(R"({"ok": [
        {"Age": "52", "City": "Oslo, N", "Name": ""},
        {"Age": "", "City": "Rome", "Name": ""}]})"));
}

TEST_F(Invoke, MergeAndExportFailures) {
    std::string output = dir.file("merged.csv");
    Json pdf = invoke("merge_and_export", {{"files", files}, {"settings", export_settings(output, "pdf")}});
    EXPECT_EQ(pdf, (Json{{"error", "Unknown output format: pdf"}}));

    // A merge failure wins over the format: the merge runs first.
    Json bad_files = files;
    bad_files.push_back(file_config(dir.file("deleted.csv")));
    Json gone = invoke("merge_and_export", {{"files", bad_files}, {"settings", export_settings(output, "pdf")}});
    // The expected message is taken from load itself on the same path, so this test does not fix
    // its wording, only that the command passes it on unchanged.
    FileConfig deleted;
    deleted.path = dir.file("deleted.csv");
    EXPECT_EQ(gone, (Json{{"error", load(deleted).error()}}));

    Json horizontal = export_settings(output, "csv");
    horizontal["mergeDirection"] = "horizontal";
    // Neither file has a Town column; the first file is the one reported, counting from 1.
    horizontal["joinColumns"] = {"Town"};
    EXPECT_EQ(invoke("merge_and_export", {{"files", files}, {"settings", horizontal}}),
              (Json{{"error", "Join column 'Town' not found in file 1."}}));
    // None of the three failed calls left an output or a temporary file behind.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"people.csv", "towns.csv"}));

    // No files: an empty table is written, the header line being empty.
    EXPECT_EQ(invoke("merge_and_export", {{"files", Json::array()}, {"settings", export_settings(output, "txt")}}),
              (Json{{"ok", output}}));
    EXPECT_EQ(read_text(output), "\n");
}

TEST_F(Invoke, Preview) {
    Json args{{"files", files},
              {"mergeDirection", "vertical"},
              {"keepUnmatched", false},
              {"renameDuplicates", false},
              {"joinColumns", Json::array()}};
    // Only Age is common to both files, so it is the one column left. The last row is the town
    // without an age.
    EXPECT_EQ(invoke("get_preview", args),
              Json::parse(R"({"ok": [{"Age": "30"}, {"Age": "41"}, {"Age": "52"}, {"Age": ""}]})"));

    // With joinColumns empty, a horizontal merge pairs rows by position, which works as both files
    // have two rows. The second Age becomes Age_2.
    args["mergeDirection"] = "horizontal";
    args["renameDuplicates"] = true;
    EXPECT_EQ(invoke("get_preview", args), Json::parse(R"({"ok": [
        {"Name": "Ann", "Age": "30", "Age_2": "52", "City": "Oslo, N"},
        {"Name": "Bo; Jr", "Age": "41", "Age_2": "", "City": "Rome"}]})"));

    args["files"].push_back(file_config(dir.write("three.csv", "X\n1\n2\n3\n")));
    EXPECT_EQ(invoke("get_preview", args),
              (Json{{"error", "Cannot merge side-by-side: file 1 has 2 rows but file 3 has 3 rows. All files must "
                              "have the same number of rows for position-based merging."}}));

    // The arguments frame comes from the bridge: a missing key stops the call.
    args.erase("joinColumns");
    // The files still have unequal row counts, so getting this message instead of the previous one
    // shows that the arguments are checked before the merge.
    EXPECT_EQ(invoke("get_preview", args),
              (Json{{"error", "invalid args `joinColumns` for command `get_preview`: command get_preview missing "
                              "required key joinColumns"}}));
}

// The exact preview shows what merge_and_export writes for the same request: the header, the first
// rows and the row count of the written file, across merge directions and finishing steps.
TEST_F(Invoke, ExactPreviewEqualsTheWrittenFile) {
    // 130 rows, more than the 100 a preview shows. Ages run from 0 to 49 and repeat, so join keys
    // are not unique, and every third note is empty. Row 1 reads n1,1,"note, 1" and row 3 reads
    // n3,3, with nothing after the comma.
    std::string people = "Name,Age,Notes\n";
    for (int i = 0; i < 130; ++i) {
        people += "n" + std::to_string(i) + "," + std::to_string(i % 50) + "," +
                  (i % 3 == 0 ? "" : "\"note, " + std::to_string(i) + "\"") + "\n";
    }
    std::string towns = "Age,City,Notes\n";
    // Ages run from 0 to 39, so people aged 40 to 49 have no matching town. Rows 40 to 59 repeat
    // rows 0 to 19 exactly (row 41 is 1,c1,t like row 1), which gives deduplication something to
    // remove.
    for (int i = 0; i < 60; ++i) towns += std::to_string(i % 40) + "," + (i % 4 == 0 ? "" : "c" + std::to_string(i % 20)) + ",t\n";
    Json a = file_config(dir.write("a.csv", people));
    Json b = file_config(dir.write("b.csv", towns));
    // Names the a.csv written above once more, with Notes excluded; the file itself is unchanged.
    Json a_without_notes = file_config(dir.file("a.csv"), {"Notes"});
    // The same content under another name: equal row counts, as merging by position requires, and
    // a clash on every column name.
    Json twin = file_config(dir.write("twin.csv", people));

    struct Case {
        std::string name;
        Json files;
        Json changes;  // members of the settings that differ from export_settings
    };
    const std::vector<Case> cases = {
        {"vertical, exclusion, order", {a_without_notes, b}, {{"columnOrder", {"City", "Name"}}}},
        {"vertical, selection, dedup, strict order",
         {b, a},
         {{"keepUnmatched", false},
          {"selectedUnmatchedColumns", {"City"}},
          {"deduplicate", true},
          {"columnOrder", {"City", "Age"}},
          {"strictColumnOrder", true}}},
        {"join, renames", {a, b}, {{"mergeDirection", "horizontal"}, {"joinColumns", {"Age", "Age"}}, {"renameDuplicates", true}}},
        {"join, matched only, skip duplicates",
         {b, a},
         {{"mergeDirection", "horizontal"},
          {"joinColumns", {"Age", "Age"}},
          {"joinMatchedOnly", true},
          {"skipDuplicateColumns", true}}},
        {"by position, renames", {a, twin}, {{"mergeDirection", "horizontal"}, {"renameDuplicates", true}}},
    };
    for (const Case& c : cases) {
        std::string output = dir.file("out.csv");
        Json settings = export_settings(output, "csv");
        // Replaces just the members listed in changes; the others keep their values from
        // export_settings.
        settings.update(c.changes);
        ASSERT_EQ(invoke("merge_and_export", {{"files", c.files}, {"settings", settings}}), (Json{{"ok", output}})) << c.name;
        // The preview gets the very files and settings of the export, so any difference found
        // below lies between the two commands.
        Json preview = invoke("preview_merge", {{"files", c.files}, {"settings", settings}});
        ASSERT_TRUE(preview.contains("ok")) << c.name << ": " << preview.dump();
        // The written file, read back, supplies the expected values. Every case uses the same
        // path, so this must happen before the next pass replaces it.
        auto written = load(config_of(output));
        ASSERT_TRUE(written.has_value()) << c.name;

        Json names = Json::array();
        for (const Column& column : written->columns()) names.push_back(column.name);
        EXPECT_EQ(preview["ok"]["columns"], names) << c.name;
        // The total counts all rows of the result, not just those shown.
        EXPECT_EQ(preview["ok"]["totalRows"], written->height()) << c.name;
        // The file gives missing and empty cells back alike, so the texts are compared.
        Json rows = Json::array();
        // Comparing whole arrays also checks how many rows are shown: a vertical merge of 130 and
        // 60 rows without deduplication must show exactly 100.
        for (std::size_t row = 0; row < std::min<std::size_t>(written->height(), 100); ++row) {
            Json cells = Json::array();
            for (const Column& column : written->columns()) cells.push_back(std::string(column.cells[row].text()));
            rows.push_back(std::move(cells));
        }
        Json shown = preview["ok"]["rows"];
        // The preview marks missing cells as null, a difference that is lost in the file, so nulls
        // in this copy become empty strings before comparing.
        for (Json& row : shown) {
            for (Json& cell : row) if (cell.is_null()) cell = "";
        }
        EXPECT_EQ(shown, rows) << c.name;
    }
}

TEST_F(Invoke, ExactPreviewShowsMissingCellsAndWritesNothing) {
    std::string output = dir.file("never.csv");
    Json settings = export_settings(output, "pdf");  // the format plays no part in a preview
    // A null appears both where a file lacks the column, as Name for the towns, and where the
    // input field was empty, as Age for Rome.
    EXPECT_EQ(invoke("preview_merge", {{"files", files}, {"settings", settings}}), Json::parse(R"({"ok": {
        "columns": ["Name", "Age", "City"],
        "rows": [["Ann", "30", null], ["Bo; Jr", "41", null], [null, "52", "Oslo, N"], [null, null, "Rome"]],
        "totalRows": 4}})"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"people.csv", "towns.csv"}));

    // A name listed twice is refused. After the prefix comes the same wording the table uses for
    // repeated columns.
    settings["columnOrder"] = {"Age", "Age"};
    EXPECT_EQ(invoke("preview_merge", {{"files", files}, {"settings", settings}}),
              (Json{{"error", "Column reorder failed: duplicate: column with name 'Age' has more than one occurrence"}}));
    // The path is required even though a preview writes nothing. The doubled Age is still in the
    // settings, so this error also shows that the arguments are checked before the reorder.
    settings.erase("outputPath");
    // Compares only the first 44 characters, which name the bad argument and the start of the
    // command; the rest of the message is left open.
    EXPECT_EQ(invoke("preview_merge", {{"files", files}, {"settings", settings}})["error"].get<std::string>().substr(0, 44),
              "invalid args `settings` for command `preview");
}

}  // namespace
}  // namespace colvane
