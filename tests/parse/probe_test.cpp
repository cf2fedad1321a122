/*
 * Checks what probing a file reports: its name, format, sheets, header, row count and first rows,
 * or the exact failure text. Most tests write bytes to a temporary folder and call parse_file,
 * which takes the header from the first row, or probe_sheet, which takes a sheet and a header row.
 * The command tests run the same probes in a separate process and compare its JSON output, often
 * with the encoded result of the direct call. COLVANE_INVOKE and COLVANE_FIXTURES must be defined
 * by the build as string literals.
 */
#include "parse/probe.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "parse/file_name.h"
#include "parse/temp_folder.h"
#include "failure_of.h"

namespace colvane {
namespace {

using testing::failure_of;

using namespace std::literals;
using testing::TempFolder;
using Strings = std::vector<std::string>;

// Runs the real command runner and gives its one line of output.
std::string invoke(const std::string& command, const std::string& args) {
    // The single quotes carry the JSON through the shell with its double quotes and backslashes
    // intact. So args must not contain a single quote, and neither may a path placed in it.
    const std::string line = std::string(COLVANE_INVOKE) + " " + command + " '" + args + "'";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    std::string out;
    std::array<char, 4096> chunk{};
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) out.append(chunk.data(), n);
    ::pclose(pipe);
    // The line break at the end is kept, so expected texts end in one. Only standard output is
    // captured, and the exit status plays no part in the result.
    return out;
}

TEST(FileName, TakesTheLastComponentAndItsExtension) {
    struct Case {
        std::string path;
        std::string filename;
        std::string extension;
    };
    // A trailing slash or "/." is skipped to reach the last component, while ".." gives no name at
    // all. A leading dot starts no extension: ".hidden" has none, ".hidden.txt" has "txt". The
    // name keeps its case and only the extension is lowered.
    const std::vector<Case> cases = {
        {"/tmp/people.csv", "people.csv", "csv"},
        {"people.CSV", "people.CSV", "csv"},
        {"/data/Report.Final.XlSx", "Report.Final.XlSx", "xlsx"},
        {"/tmp/dir.csv/", "dir.csv", "csv"},
        {"/tmp/a.tsv/.", "a.tsv", "tsv"},
        {"/tmp/noext", "noext", ""},
        {"/tmp/.hidden", ".hidden", ""},
        {"/tmp/.hidden.txt", ".hidden.txt", "txt"},
        {"/tmp/trailing.", "trailing.", ""},
        {"/tmp/..", "", ""},
        {"/", "", ""},
        {"", "", ""},
        {".", "", ""},
        {"/tmp/x.\xC3\x89XT", "x.\xC3\x89XT", "\xC3\xA9xt"},  // lower-cased beyond ASCII too
        {"/tmp/bad\xFF.csv", "", "csv"},                         // a name that is not UTF-8 has no filename
        {"/tmp/x.c\xFFsv", "", ""},                              // nor an extension if that is where it fails
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_name_of(c.path), c.filename) << c.path;
        EXPECT_EQ(lower_case_extension(c.path), c.extension) << c.path;
    }
}

TEST(Probe, ReportsHeaderPreviewAndCountOfDelimitedFiles) {
    TempFolder folder;
    std::string twelve = "id;name\n";
    // Row 3 gets a third cell, which must survive in the preview although the header has two
    // columns. The 11 rows are all counted, but only the first 5 are previewed.
    for (int i = 1; i <= 11; ++i) twelve += std::to_string(i) + ";n" + std::to_string(i) + (i == 3 ? ";extra" : "") + "\n";
    struct Case {
        std::string name;
        std::string bytes;
        ParsedFileMeta expected;
    };
    // In blank.CSV the empty lines are dropped, the line holding one space is a row, and the
    // quoted line break stays inside its cell, which makes 2 rows. A delimiter at the end of a
    // line opens one more, empty column, and short rows are not padded. In commas.tsv the tab
    // splits and the commas stay in the text. The UTF-16 literals are cut into pieces because a
    // hex or octal escape would otherwise swallow the digits or letters after it, and the s suffix
    // keeps their NULs.
    const std::vector<Case> cases = {
        {"empty.csv", "", {"", "empty.csv", "csv", {"Sheet1"}, 0, {}, {}}},
        {"header.csv", "a,b,\r\n", {"", "header.csv", "csv", {"Sheet1"}, 0, {"a", "b", ""}, {}}},
        {"twelve.txt", twelve,
         {"", "twelve.txt", "txt", {"Sheet1"}, 11, {"id", "name"},
          {{"1", "n1"}, {"2", "n2"}, {"3", "n3", "extra"}, {"4", "n4"}, {"5", "n5"}}}},
        {"blank.CSV", "a,b\n\n\n \n\"x\ny\",2\n\r\n",
         {"", "blank.CSV", "csv", {"Sheet1"}, 2, {"a", "b"}, {{" "}, {"x\ny", "2"}}}},
        {"commas.tsv", "a,b\tc\n1,2\t3", {"", "commas.tsv", "tsv", {"Sheet1"}, 1, {"a,b", "c"}, {{"1,2", "3"}}}},
        {"tabs.txt", "a\tb\n1\t2", {"", "tabs.txt", "txt", {"Sheet1"}, 1, {"a", "b"}, {{"1", "2"}}}},
        {"bom.csv", "\xEF\xBB\xBF" "x;y\n1;2", {"", "bom.csv", "csv", {"Sheet1"}, 1, {"x", "y"}, {{"1", "2"}}}},
        {"le.csv", "\xFF\xFE" "a\0;\0\xE7\0\n\0" "1\0;\0" "2\0"s,
         {"", "le.csv", "csv", {"Sheet1"}, 1, {"a", "\xC3\xA7"}, {{"1", "2"}}}},
        {"be.tsv", "\xFE\xFF\0a\0\t\0b\0\r\0\n\0" "1"s,
         {"", "be.tsv", "tsv", {"Sheet1"}, 1, {"a", "b"}, {{"1"}}}},
    };
    // Each case is copied because its expected path is known only once the file has been written.
    for (Case c : cases) {
        const std::string path = folder.write(c.name, c.bytes);
        c.expected.path = path;
        auto meta = parse_file(path);
        ASSERT_TRUE(meta.has_value()) << c.name << ": " << meta.error();
        EXPECT_EQ(*meta, c.expected) << c.name;
    }
}

TEST(Probe, FailsWithTheExactMessages) {
    TempFolder folder;
    const std::string dir_path = folder.path("folder.csv");
    // The name has an accepted extension, so the probe gets past the format check and fails on
    // reading the folder.
    std::filesystem::create_directory(dir_path);
    struct Case {
        std::string path;
        std::string message;
    };
    // The format message shows the extension in lower case, and a bare dot when there is none. In
    // latin1.csv the byte at index 3 is followed by a space, so one byte is invalid; in cut.txt a
    // three-byte character starts at index 2 and the file ends after two of its bytes, so it is
    // incomplete. lone.csv holds the unit 0xDC00, a second half of a surrogate pair with no first
    // half.
    const std::vector<Case> cases = {
        {folder.write("a.xlsm", "x"), "Unsupported file format: .xlsm"},
        {folder.write("a.XLSB", "x"), "Unsupported file format: .xlsb"},
        {folder.write("a.json", "{}"), "Unsupported file format: .json"},
        {folder.write("noextension", "a,b"), "Unsupported file format: ."},
        {folder.path("missing.tsv"), "Could not read file: No such file or directory (os error 2)"},
        {dir_path, "Could not read file: Is a directory (os error 21)"},
        {folder.write("latin1.csv", "caf\xE9 au lait"), "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 3"},
        {folder.write("cut.txt", "ab\xE2\x82"), "UTF-8 decode error: incomplete utf-8 byte sequence from index 2"},
        {folder.write("lone.csv", "\xFF\xFE" "a\0\x00\xDC"s), "UTF-16 LE decode error: invalid utf-16: lone surrogate found"},
    };
    for (const Case& c : cases) {
        auto meta = parse_file(c.path);
        ASSERT_FALSE(meta.has_value()) << c.path;
        EXPECT_EQ(meta.error(), c.message) << c.path;
    }
    // parse_delimited reports the decoding message unchanged too.
    EXPECT_EQ(failure_of(parse_delimited(folder.path("missing.csv"), ',', "csv")),
              "Could not read file: No such file or directory (os error 2)");
}

// The probe's failure text as an unprivileged user sees it: the probe runs in a child process
// that drops root's rights first (the test command runs as root, which reads every file).
std::string probe_failure_without_privileges(const std::string& path) {
    // The child has its own memory after the fork, so its text can reach the test only through
    // this pipe.
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(pipe_ends[0]);
        std::string text;
        // The groups are changed before the user, because after setuid the process no longer has
        // the right to change them. If the tests do not run as root, both branches are skipped and
        // the probe runs with the rights it has.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            text = "could not drop privileges";
        } else if (::geteuid() == 0) {
            text = "still root";
        } else {
            auto meta = parse_file(path);
            text = meta ? "read succeeded" : meta.error();
        }
        // The child then leaves by _exit, which runs no exit handlers and does not flush buffered
        // output copied from the test process.
        ssize_t written = ::write(pipe_ends[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    std::string out;
    std::array<char, 512> chunk{};
    // The read ends when every write end is closed, which is why the parent closes its own first;
    // otherwise this loop would never finish. Reading comes before waitpid because a child blocked
    // on a full pipe could not exit.
    for (ssize_t n; (n = ::read(pipe_ends[0], chunk.data(), chunk.size())) > 0;) out.append(chunk.data(), n);
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return out;
}

TEST(Probe, RefusesAFileItMayNotRead) {
    TempFolder folder;
    const std::string path = folder.write("secret.csv", "a,b\n");
    // Mode 0 refuses even the owner, so the test also holds when it is not started by root.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_EQ(probe_failure_without_privileges(path), "Could not read file: Permission denied (os error 13)");
    // The same child reads a file it may read, so the refusal above is the file's doing.
    const std::string open = folder.write("open.csv", "a,b\n");
    // To open a file, the child also needs search permission on the folder that holds it.
    ASSERT_EQ(::chmod(folder.path("").c_str(), 0755), 0);
    EXPECT_EQ(probe_failure_without_privileges(open), "read succeeded");
}

TEST(Probe, SurvivesBadInput) {
    TempFolder folder;
    // Binary bytes that happen to be valid UTF-8: control characters, NULs, quotes, line ends.
    std::mt19937 random(7);
    // The generator's seed is fixed, so each run probes the same 65536 bytes. Their rows are not
    // predicted here; only success and the limit of 5 preview rows are checked.
    std::string binary(1 << 16, '\0');
    for (char& c : binary) c = static_cast<char>(random() % 0x80);
    auto garbage = parse_file(folder.write("garbage.csv", binary));
    ASSERT_TRUE(garbage.has_value());
    EXPECT_LE(garbage->previewRows.size(), 5u);

    // Arbitrary bytes fail decoding at the first bad one.
    std::string noise = "ok\n\xC0\x80rest";
    // "ok" and the line break take indexes 0 to 2. The byte 0xC0 can never start a UTF-8
    // character, so it is reported alone, at index 3.
    EXPECT_EQ(failure_of(parse_file(folder.write("noise.csv", noise))),
              "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 3");

    // The first quote opens a field and the other 10000 pair up into 5000 literal quotes. The
    // field is still open at the end of the file, which closes it without an error, leaving a
    // header and no rows.
    auto quotes = parse_file(folder.write("quotes.csv", std::string(10001, '"')));
    ASSERT_TRUE(quotes.has_value());
    EXPECT_EQ(quotes->columns, Strings{std::string(5000, '"')});
    EXPECT_EQ(quotes->rowCount, 0u);

    // NULs are ordinary characters: they do not cut a cell short, and a line of nothing but NULs
    // is a row rather than a blank line.
    auto nul = parse_file(folder.write("nul.tsv", "a\0\tb\n\0\0\n"s));
    ASSERT_TRUE(nul.has_value());
    EXPECT_EQ(nul->columns, (Strings{"a\0"s, "b"}));
    EXPECT_EQ(nul->previewRows, std::vector<Strings>{{"\0\0"s}});
}

// One cell of 200 MB: a quoted field with delimiters, line breaks and doubled quotes, so that it
// has to be rewritten whole.
TEST(Probe, ReadsAVeryLargeField) {
    TempFolder folder;
    const std::size_t size = 200u << 20;
    std::string big;
    // The loop overshoots size by less than one pattern of 18 bytes and the ending adds 6, so the
    // 64 spare bytes avoid a reallocation.
    big.reserve(size + 64);
    big += "head,tail\n\"";
    const std::string pattern = "abc,def\r\nghi\"\"jkl;";
    while (big.size() < size) big += pattern;
    big += "\",end\n";
    const std::string path = folder.write("big.csv", big);
    // The 17 bytes outside the patterns are the 11 of the header line with the opening quote and
    // the 6 from the closing quote to the last line break. This has to be worked out before big is
    // cleared.
    const std::size_t repeats = (big.size() - 17) / pattern.size();
    big.clear();
    // The text is given back before the probe, so that the test does not hold it in memory next to
    // the probe's own data.
    big.shrink_to_fit();

    auto meta = parse_file(path);
    ASSERT_TRUE(meta.has_value()) << meta.error();
    EXPECT_EQ(meta->columns, (Strings{"head", "tail"}));
    EXPECT_EQ(meta->rowCount, 1u);
    ASSERT_EQ(meta->previewRows.size(), 1u);
    ASSERT_EQ(meta->previewRows[0].size(), 2u);
    const std::string& cell = meta->previewRows[0][0];
    // Each doubled quote becomes one, so a pattern of 18 bytes leaves 17 in the cell. The first 18
    // characters are therefore one whole pattern and the "a" of the next.
    EXPECT_EQ(cell.size(), repeats * (pattern.size() - 1));
    EXPECT_EQ(cell.substr(0, 18), "abc,def\r\nghi\"jkl;a");
    EXPECT_EQ(meta->previewRows[0][1], "end");
}

TEST(ProbeCommand, AnswersThroughTheCommandRunner) {
    TempFolder folder;
    EXPECT_EQ(invoke("parse_file", "{}"),
              "{\"error\": \"invalid args `path` for command `parse_file`: command parse_file missing required key "
              "path\"}\n");
    // Only the part naming the argument and the command is compared; the wording after the colon
    // is left open.
    EXPECT_EQ(invoke("parse_file", "{\"path\": 3}").substr(0, 56),
              "{\"error\": \"invalid args `path` for command `parse_file`:");

    // The path goes into the JSON as it is, both in the request and in the expected answer, so it
    // must contain nothing that JSON escapes.
    const std::string csv = folder.write("people.csv", "name,age\r\n\"Smith, J\",42\r\n");
    EXPECT_EQ(invoke("parse_file", "{\"path\": \"" + csv + "\"}"),
              "{\"ok\": {\"path\":\"" + csv +
                  "\",\"filename\":\"people.csv\",\"format\":\"csv\",\"sheets\":[\"Sheet1\"],\"rowCount\":1,"
                  "\"columns\":[\"name\",\"age\"],\"previewRows\":[[\"Smith, J\",\"42\"]]}}\n");

    const std::string utf16 = folder.write("wide.txt", "\xFF\xFE" "\xE9\0;\0x\0\n\0" "1\0;\0" "2\0"s);
    EXPECT_EQ(invoke("parse_file", "{\"path\": \"" + utf16 + "\"}"),
              "{\"ok\": {\"path\":\"" + utf16 +
                  "\",\"filename\":\"wide.txt\",\"format\":\"txt\",\"sheets\":[\"Sheet1\"],\"rowCount\":1,"
                  "\"columns\":[\"\xC3\xA9\",\"x\"],\"previewRows\":[[\"1\",\"2\"]]}}\n");

    // This file is never created: the format is refused first, or the message would be about a
    // missing file.
    EXPECT_EQ(invoke("parse_file", "{\"path\": \"" + folder.path("x.pdf") + "\"}"),
              "{\"error\": \"Unsupported file format: .pdf\"}\n");
}

TEST(ProbeSheet, TakesTheHeaderAtTheGivenRowAndDetectsTheDelimiterThere) {
    TempFolder folder;
    // A title line above the header: detection on the title would see one column.
    const std::string titled = folder.write("titled.csv", "Sales report, 2024 (all regions)\r\nregion;total\r\nN;1\r\nS;2\r\n");
    struct Case {
        std::uint64_t header_row;
        Strings columns;
        std::uint64_t rows;
    };
    // Row 0 splits the title at its comma, and the space after it stays in the second name. Row 1
    // splits at the semicolon and counts only the two lines below it. Row 3 is the last line, so
    // it becomes a header with no rows.
    const std::vector<Case> cases = {
        {0, {"Sales report", " 2024 (all regions)"}, 3},  // today's rule, unchanged
        {1, {"region", "total"}, 2},
        {3, {"S", "2"}, 0},
        {4, {}, 0},  // past the end: no columns, not an error
        {99, {}, 0},
    };
    for (const Case& c : cases) {
        auto meta = probe_sheet(titled, 0, c.header_row);
        ASSERT_TRUE(meta.has_value()) << c.header_row << ": " << meta.error();
        EXPECT_EQ(meta->columns, c.columns) << c.header_row;
        EXPECT_EQ(meta->rowCount, c.rows) << c.header_row;
        EXPECT_EQ(meta->sheets, Strings{"Sheet1"});
    }
    EXPECT_EQ(probe_sheet(titled, 0, 1)->previewRows, (std::vector<Strings>{{"N", "1"}, {"S", "2"}}));
    // Row 0 gives exactly what parse_file gives.
    EXPECT_EQ(*probe_sheet(titled, 0, 0), *parse_file(titled));

    // The title has no tab, yet the header below it must still split at its tab.
    const std::string tabs = folder.write("t.tsv", "title\nx\ty\n1\t2\n");
    EXPECT_EQ(probe_sheet(tabs, 0, 1)->columns, (Strings{"x", "y"}));
}

TEST(ProbeSheet, SplitsAtANamedDelimiterOrDetectsAPipe) {
    TempFolder folder;
    // The header contains a pipe and no comma, so the comma in the first row stays inside its
    // cell.
    const std::string pipes = folder.write("export.txt", "Order ID|Note\n1|a, b\n2|c\n");
    EXPECT_EQ(parse_file(pipes)->columns, (Strings{"Order ID", "Note"}));
    EXPECT_EQ(parse_file(pipes)->previewRows, (std::vector<Strings>{{"1", "a, b"}, {"2", "c"}}));
    // A named separator wins over detection, also for a tsv file; workbooks ignore it.
    EXPECT_EQ(parse_file(pipes, ',')->columns, (Strings{"Order ID|Note"}));
    // With "#" named, the tab is plain text even in a tsv file.
    EXPECT_EQ(parse_file(folder.write("hash.tsv", "a\tb#c\n"), '#')->columns, (Strings{"a\tb", "c"}));
    const std::string book = std::string(COLVANE_FIXTURES) + "/workbooks/first_sheet_empty.xlsx";
    EXPECT_EQ(*parse_file(book, ';'), *parse_file(book));

    // The header has one semicolon and one pipe: detection picks the semicolon, while naming the
    // pipe leaves the semicolon in the first cell.
    const std::string titled = folder.write("titled.csv", "Report\na;b|c\n1;2|3\n");
    EXPECT_EQ(probe_sheet(titled, 0, 1)->columns, (Strings{"a", "b|c"}));
    EXPECT_EQ(probe_sheet(titled, 0, 1, TextEncoding::ByMark, '|')->columns, (Strings{"a;b", "c"}));

    // The expected text is encoded from the direct call, so these two checks show that the command
    // passes its delimiter on.
    EXPECT_EQ(invoke("parse_file", "{\"path\": \"" + pipes + "\", \"delimiter\": \",\"}"),
              "{\"ok\": " + encode_parsed_file_meta(*parse_file(pipes, ',')).dump() + "}\n");
    EXPECT_EQ(invoke("probe_sheet", "{\"path\": \"" + titled + "\", \"sheetIndex\": 0, \"headerRow\": 1, \"delimiter\": \"|\"}"),
              "{\"ok\": " + encode_parsed_file_meta(*probe_sheet(titled, 0, 1, TextEncoding::ByMark, '|')).dump() + "}\n");
    EXPECT_EQ(invoke("parse_file", "{\"path\": \"" + pipes + "\", \"delimiter\": \"||\"}"),
              "{\"error\": \"invalid args `delimiter` for command `parse_file`: invalid delimiter \\\"||\\\", expected one "
              "ASCII character other than a quote or a line break\"}\n");
}

TEST(ProbeSheet, ReadsTheChosenSheetOfAWorkbook) {
    const std::string book = std::string(COLVANE_FIXTURES) + "/workbooks/first_sheet_empty.xlsx";
    // Sheets are counted from 0, so index 1 is "Data". The list of sheets names both, whichever
    // one is read.
    auto second = probe_sheet(book, 1, 0);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(second->sheets, (Strings{"Blank", "Data"}));
    EXPECT_EQ(second->columns, Strings{"x"});
    EXPECT_EQ(*probe_sheet(book, 0, 0), *parse_file(book));
    // "Data" holds a header and no rows, so row 1 is past its end and gives no columns, as in a
    // text file.
    EXPECT_TRUE(probe_sheet(book, 1, 1)->columns.empty());
}

TEST(ProbeSheet, ReadsATextFileInTheNamedEncoding) {
    TempFolder folder;
    // A title line above the header, as older programs write it, in Windows-1252.
    const std::string csv = folder.write("old.csv", "R\xE9sum\xE9\nNom;Caf\xE9\nZo\xEB;\x80 5\n");
    // The bad byte is in the title, which is not the requested header row: the whole file must
    // decode before a row is chosen.
    EXPECT_EQ(probe_sheet(csv, 0, 1).error(), "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 1");
    auto meta = probe_sheet(csv, 0, 1, TextEncoding::Windows1252);
    ASSERT_TRUE(meta) << meta.error();
    EXPECT_EQ(meta->columns, (Strings{"Nom", "Caf\xC3\xA9"}));
    // Byte 0x80 is the euro sign in Windows-1252 and a control character in Latin-1, so this cell
    // also tells those two encodings apart.
    EXPECT_EQ(meta->previewRows, (std::vector<Strings>{{"Zo\xC3\xAB", "\xE2\x82\xAC 5"}}));

    EXPECT_EQ(invoke("probe_sheet", "{\"path\": \"" + csv + "\", \"sheetIndex\": 0, \"headerRow\": 1, \"encoding\": \"windows-1252\"}"),
              "{\"ok\": " + encode_parsed_file_meta(*meta).dump() + "}\n");
    // Only the listed spellings are accepted; another common name for the same encoding is an
    // error, not a fallback.
    EXPECT_EQ(invoke("probe_sheet", "{\"path\": \"" + csv + "\", \"sheetIndex\": 0, \"headerRow\": 0, \"encoding\": \"cp1252\"}"),
              "{\"error\": \"invalid args `encoding` for command `probe_sheet`: unknown encoding \\\"cp1252\\\", expected "
              "\\\"windows-1252\\\", \\\"latin-1\\\", \\\"utf-16le\\\" or \\\"utf-16be\\\"\"}\n");
}

TEST(ProbeSheet, FailsWithClearMessages) {
    TempFolder folder;
    const std::string csv = folder.write("a.csv", "a\n1\n");
    const std::string book = std::string(COLVANE_FIXTURES) + "/workbooks/first_sheet_empty.xlsx";
    // The workbook has two sheets, so 2 is the first index out of range. A text file counts as a
    // single sheet, so there it is 1.
    EXPECT_EQ(probe_sheet(book, 2, 0).error(), "Sheet index 2 out of range");
    EXPECT_EQ(probe_sheet(csv, 1, 0).error(), "Sheet index 1 out of range");
    EXPECT_EQ(probe_sheet(folder.path("x.pdf"), 0, 0).error(), "Unsupported file format: .pdf");
    // Comparing with parse_file keeps the two functions' messages alike without fixing the wording
    // here.
    EXPECT_EQ(probe_sheet(folder.path("gone.csv"), 0, 0).error(), parse_file(folder.path("gone.csv")).error());
    EXPECT_EQ(probe_sheet(folder.path("gone.xlsx"), 0, 0).error(), parse_file(folder.path("gone.xlsx")).error());

    // headerRow has no default in the command: leaving it out is an error, not row 0.
    EXPECT_EQ(invoke("probe_sheet", "{\"path\": \"" + csv + "\", \"sheetIndex\": 0}"),
              "{\"error\": \"invalid args `headerRow` for command `probe_sheet`: command probe_sheet missing required "
              "key headerRow\"}\n");
    EXPECT_EQ(invoke("probe_sheet", "{\"path\": \"" + csv + "\", \"sheetIndex\": -1, \"headerRow\": 0}").substr(0, 71),
              "{\"error\": \"invalid args `sheetIndex` for command `probe_sheet`: invalid");
    // Through the command too, a sheet with only a header is a success with rowCount 0 and an
    // empty preview.
    EXPECT_EQ(invoke("probe_sheet", "{\"path\": \"" + book + "\", \"sheetIndex\": 1, \"headerRow\": 0}"),
              "{\"ok\": {\"path\":\"" + book +
                  "\",\"filename\":\"first_sheet_empty.xlsx\",\"format\":\"xlsx\",\"sheets\":[\"Blank\",\"Data\"],"
                  "\"rowCount\":0,\"columns\":[\"x\"],\"previewRows\":[]}}\n");
}

}  // namespace
}  // namespace colvane
