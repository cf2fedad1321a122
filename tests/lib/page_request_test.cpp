// The command line builds the window's merge requests itself. The table of cases in
// fixtures/page_requests/cases.json is also checked against the page's own code (its Vitest
// suite), so both sides agree case by case.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "cli/column_maps.h"
#include "lib/page_request.h"
#include "lib/preset_files.h"
#include "parse/probe.h"

namespace colvane {
namespace {

const std::string kTableFolder = std::string(COLVANE_FIXTURES) + "/page_requests";

// A missing or malformed table makes the parse throw, which fails the test that asked for it.
Json read_table() {
    std::ifstream in(kTableFolder + "/cases.json");
    return Json::parse(in);
}

ListedFile listed(const Json& file) {
    ListedFile out{{}, new_file_config(file.at("path").get<std::string>()), std::nullopt};
    out.meta.path = out.config.path;
    // A file that could not be read has just a path and a message in the table. Returning here
    // matters, since at() throws for the members that such an entry lacks.
    if (file.contains("error")) {
        out.error = file.at("error").get<std::string>();
        return out;
    }
    out.meta.filename = file.at("filename").get<std::string>();
    out.meta.format = file.at("format").get<std::string>();
    out.meta.columns = file.at("columns").get<std::vector<std::string>>();
    // Cases may leave out the sheets and the index; they then describe a file with one sheet, the
    // first one being chosen.
    out.meta.sheets = file.value("sheets", std::vector<std::string>{"Sheet1"});
    out.config.sheetIndex = file.value("sheetIndex", std::uint64_t{0});
    out.meta.rowCount = 1;
    return out;
}

// The window's probe_sheet, answering from the case's table.
Probe probe_of(const Json& c) {
    // The returned function holds a reference to the case, so the case must outlive it. A choice
    // without an answer in the table becomes an error that shows up in the outcome.
    return [&c](const std::string& path, const SheetChoice& choice) -> Result<ParsedFileMeta> {
        for (const Json& file : c.at("files")) {
            if (file.at("path") != path) continue;
            for (const Json& answer : file.value("probes", Json::array())) {
                const std::optional<std::string> delimiter =
                    answer.contains("delimiter") ? std::optional(answer.at("delimiter").get<std::string>()) : std::nullopt;
                const std::optional<std::string> chosen =
                    choice.delimiter ? std::optional(std::string(1, *choice.delimiter)) : std::nullopt;
                // Two absent delimiters compare equal, so an answer without one matches only a
                // choice without one. An answer for sheet 0 with ";" is passed over when the
                // choice is sheet 0 with "," or with none.
                if (answer.value("sheetIndex", std::uint64_t{0}) != choice.sheetIndex || delimiter != chosen) continue;
                if (answer.contains("error")) return fail(answer.at("error").get<std::string>());
                // The probed record starts as the listed one and differs in its columns alone.
                ParsedFileMeta meta = listed(file).meta;
                meta.columns = answer.value("columns", std::vector<std::string>{});
                return meta;
            }
            break;
        }
        return fail("no probe of sheet " + std::to_string(choice.sheetIndex) + " in the table");
    };
}

// The Merge tab's options a case sets after listing its files.
PageOptions with_options(PageOptions options, const Json& set) {
    // The present value is the fallback, so an option the case does not name keeps what listing
    // the files gave it.
    auto flag = [&set](const char* key, bool& member) { member = set.value(key, member); };
    auto list = [&set](const char* key, std::vector<std::string>& member) {
        if (set.contains(key)) member = set.at(key).get<std::vector<std::string>>();
    };
    options.direction = set.value("direction", options.direction);
    options.format = set.value("format", options.format);
    flag("keepUnmatched", options.keepUnmatched);
    flag("renameDuplicates", options.renameDuplicates);
    flag("skipDuplicateColumns", options.skipDuplicateColumns);
    flag("joinMatchedOnly", options.joinMatchedOnly);
    flag("addSourceColumn", options.addSourceColumn);
    flag("numbersAsNumbers", options.numbersAsNumbers);
    list("joinColumns", options.joinColumns);
    list("selectedUnmatched", options.selectedUnmatched);
    list("matchedColumnOrder", options.matchedColumnOrder);
    return options;
}

// What the command line's code sends for one case, written as the table writes expectations.
Json outcome(const Json& c, const std::string& output) {
    std::vector<ListedFile> files;
    for (const Json& file : c.at("files")) files.push_back(listed(file));
    // The order follows the window: first the files are added to an empty list, which sets the
    // options, then the columns are mapped, which may change both files and options, and only then
    // are the case's own options or preset applied.
    PageOptions fresh = after_files_change({}, files, PageOptions{});
    std::vector<ColumnMapping> mappings;
    for (const Json& step : c.value("map", Json::array())) mappings.push_back({step.at(0), step.at(1)});
    std::tie(files, fresh) = after_column_mappings(std::move(files), std::move(fresh), mappings);
    // A case with options is a merge from the Merge tab; one without them is a quick run from a
    // preset with its own output format.
    if (c.contains("options")) {
        return Json{{"request", encode_merge_request(merge_request(files, with_options(fresh, c.at("options")), output))}};
    }
    auto doc = read_preset_document(c.at("preset"));
    if (!doc) return Json{{"unreadable", true}};
    doc->format = c.at("quickFormat").get<std::string>();
    QuickRun run = prepared_quick_run(*doc, files, fresh, output, probe_of(c));
    // A quick run that ends in a message is compared by that message, and its request is left out.
    if (run.taken.message) return Json{{"message", *run.taken.message}};
    return Json{{"request", encode_merge_request(run.request)}};
}

// Members compared regardless of their order.
nlohmann::json unordered(const Json& value) { return nlohmann::json::parse(value.dump()); }

TEST(PageRequests, TheCommandLineSendsWhatThePageSends) {
    const Json table = read_table();
    const std::string output = table.at("outputPath").get<std::string>();
    // An empty table would let the loop pass without comparing anything.
    ASSERT_GE(table.at("cases").size(), 1u);
    for (const Json& c : table.at("cases")) {
        // Parsing the dumped text again gives objects with sorted keys, so member order drops out
        // of the comparison while the order inside arrays still counts.
        EXPECT_EQ(unordered(outcome(c, output)), unordered(c.at("expect"))) << c.at("name").get<std::string>();
    }
}

// The cases that the command line's byte-for-byte test runs on the files beside the table: their
// probed records must be what the table says, or that test would prove nothing.
TEST(PageRequests, TheTableDescribesItsFilesOnDisk) {
    const Json table = read_table();
    for (const Json& c : table.at("cases")) {
        if (!c.value("disk", false)) continue;
        for (const Json& file : c.at("files")) {
            auto meta = parse_file(kTableFolder + "/" + file.at("path").get<std::string>());
            ASSERT_TRUE(meta) << meta.error();
            EXPECT_EQ(meta->filename, file.at("filename"));
            EXPECT_EQ(meta->format, file.at("format"));
            EXPECT_EQ(meta->columns, file.at("columns").get<std::vector<std::string>>());
        }
    }
}

TEST(PageRequests, PathsAreRecognisedAsTheWindowRecognisesThem) {
    EXPECT_EQ(normalize_path("C:\\Data\\Sales.CSV"), normalize_path("c:/data/sales.csv"));
    // Lower case reaches beyond ASCII: Ü becomes ü.
    EXPECT_EQ(normalize_path("/d/PRÜFUNG.csv"), "/d/prüfung.csv");
    for (const char* path : {"a.XLSX", "b.xls", "c.ods", "d.csv", "e.TSV", "f.txt"}) EXPECT_TRUE(is_accepted_input(path)) << path;
    // The last extension decides, so a.csv.bak is refused although .csv occurs in it.
    for (const char* path : {"a.pdf", "folder/", "a.csv.bak", "notes"}) EXPECT_FALSE(is_accepted_input(path)) << path;
}

}  // namespace
}  // namespace colvane
