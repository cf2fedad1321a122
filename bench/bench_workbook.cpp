// Workbook reading throughput and memory: a generated sheet of 12 columns (shared strings,
// whole and fractional numbers, dates, booleans) as XLSX, and the same data as ODS and XLS
// (converted by LibreOffice when it is installed; XLS holds at most 65,536 rows).
//
//   bench_workbook [ROWS]      (default: 200000)
//
// For XLSX the time is split into inflating the parts, scanning their XML alone (with expat, and
// with the quick scan the reader uses), decoding the cells (the reader's scan plus our handlers,
// into a sink that keeps nothing), and the rest, which is building the rows of text. Every measurement runs in a child process of its own, so
// that its peak resident memory (ru_maxrss) is its own. Data goes to the temporary folder and
// is kept for later runs.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "dataframe/load.h"
#include "export/result_writer.h"
#include "parse/workbook/workbook.h"
#include "parse/workbook/xlsx_parts.h"
#include "parse/workbook/xml_fast_scan.h"
#include "parse/workbook/zip_archive.h"

#include "bench_support.h"

namespace {

using namespace colvane;
using Clock = std::chrono::steady_clock;

using bench::Random;

// The remainders taken in generate_xlsx (7 here, 4 for kStatus) must match these array lengths.
const char* const kCity[] = {"Zürich", "Lyon", "Porto", "Osaka", "Leeds", "Graz", "Austin"};
const char* const kStatus[] = {"open", "closed", "pending", "void"};

// Writes a header in row 0 and then `rows` data rows, so the sheet has rows + 1 rows. The seed is
// fixed and the cells draw from one generator in turn, so adding, dropping or moving a draw
// changes the values that follow it.
void generate_xlsx(const std::string& path, std::size_t rows) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
    // A workbook stores a date as a plain day number; only the cell's number format marks it as a
    // date. These two formats are what make columns 7 and 8 dates.
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* stamp = workbook_add_format(workbook);
    format_set_num_format(stamp, "yyyy-mm-dd hh:mm");
    const char* header[12] = {"id", "name", "city", "status", "amount", "quantity", "rate",
                              "created", "updated", "flag", "note", "score"};
    for (int c = 0; c < 12; ++c) worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), header[c], nullptr);
    Random random{42};
    char text[64];
    for (std::size_t r = 1; r <= rows; ++r) {
        auto row = static_cast<lxw_row_t>(r);
        worksheet_write_number(sheet, row, 0, static_cast<double>(r), nullptr);
        // At most 5,000 different names, so this column repeats its shared strings, while the note
        // column below contains the row number and gives a new string on each row.
        std::snprintf(text, sizeof text, "customer %llu", static_cast<unsigned long long>(random.next() % 5000));
        worksheet_write_string(sheet, row, 1, text, nullptr);
        worksheet_write_string(sheet, row, 2, kCity[random.next() % 7], nullptr);
        worksheet_write_string(sheet, row, 3, kStatus[random.next() % 4], nullptr);
        worksheet_write_number(sheet, row, 4, static_cast<double>(random.next() % 1000000) / 100.0, nullptr);
        worksheet_write_number(sheet, row, 5, static_cast<double>(random.next() % 500), nullptr);
        // Dividing by 7 gives mostly values with long fractions, which cost more digits to parse
        // than the two decimals of the amount column.
        worksheet_write_number(sheet, row, 6, static_cast<double>(random.next() % 100000) / 7.0, nullptr);
        // Day 40000 is 2009-07-06, and the largest draw, 8999, gives day 48999, which is
        // 2034-02-24.
        worksheet_write_number(sheet, row, 7, 40000.0 + static_cast<double>(random.next() % 9000), date);
        // The draw is in thousandths of a day, so the fraction is a time of day in steps of 86.4
        // seconds: 40000.5 is noon.
        worksheet_write_number(sheet, row, 8, 40000.0 + static_cast<double>(random.next() % 9000000) / 1000.0, stamp);
        worksheet_write_boolean(sheet, row, 9, static_cast<int>(random.next() % 2), nullptr);
        std::snprintf(text, sizeof text, "note %llu for row %zu", static_cast<unsigned long long>(random.next() % 100), r);
        worksheet_write_string(sheet, row, 10, text, nullptr);
        worksheet_write_number(sheet, row, 11, static_cast<double>(random.next() % 1000) - 500.0, nullptr);
    }
    // Closing is what writes the file to disk; it also frees the workbook with its sheet and
    // formats, so none of them may be used afterwards.
    workbook_close(workbook);
}

// Saves `source` as `extension` through LibreOffice; false when it is not installed or fails.
bool convert(const std::string& source, const std::string& extension, const std::string& target) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) return false;
    auto folder = std::filesystem::path(target).parent_path();
    // The xls filter name contains spaces, so its quotes have to reach the shell; other extensions
    // are passed as they are.
    std::string filter = extension == "xls" ? "xls:\"MS Excel 97\"" : extension;
    // A profile of its own beside the target keeps the conversion apart from the user's
    // LibreOffice settings and from an instance that is already open.
    std::string command = "soffice -env:UserInstallation=file://" + folder.string() + "/lo-profile --headless --convert-to " +
                          filter + " --outdir " + folder.string() + " " + source + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    // LibreOffice names its output after the source, so data_200000.xlsx becomes data_200000.ods
    // in the folder, and the rename then gives it the name the caller asked for.
    auto produced = folder / (std::filesystem::path(source).stem().string() + "." + extension);
    // With an error code the rename reports failure through the return value instead of throwing.
    std::error_code error;
    std::filesystem::rename(produced, target, error);
    return !error && std::filesystem::exists(target);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs `work` in a child; it prints its own line, and the peak memory is appended here.
void measure(const std::string& label, const std::function<std::string()>& work) {
    // Pending output is written before the fork, so earlier lines show while the child works and
    // the child inherits no unwritten copy of them.
    std::fflush(stdout);
    // The child only returns its text through the pipe; the parent prints it. A `work` that
    // returns "failed: ..." still exits normally, so that message is printed as its report.
    auto run = bench::run_in_child(work);
    std::printf("%-34s %s, peak %.0f MiB\n", label.c_str(), run.ok ? run.report.c_str() : "child failed", run.peak_mb);
}

std::string read_workbook(const std::string& path) {
    // The clock covers opening the workbook as well as reading its first sheet.
    auto start = Clock::now();
    auto reader = open_workbook(path);
    if (!reader) return "failed: " + reader.error();
    auto rows = read_sheet_rows(**reader, 0);
    if (!rows) return "failed: " + rows.error();
    double elapsed = seconds_since(start);
    // The cell count takes the first row's width for the whole sheet: 200,001 rows of 12 read in 2
    // s print as 1.20M cells/s.
    const std::size_t width = rows->empty() ? 0 : rows->row(0).size();
    char line[160];
    std::snprintf(line, sizeof line, "%zu rows x %zu in %.3f s = %.2fM cells/s", rows->size(), width, elapsed,
                  static_cast<double>(rows->size() * width) / elapsed / 1e6);
    return line;
}

// Loads the workbook as a table (not timed), then times writing it back as XLSX.
std::string write_workbook(const std::string& source, const std::string& target) {
    FileConfig config;
    config.path = source;
    auto table = load(config);
    if (!table) return "failed: " + table.error();
    ExportSettings settings;
    settings.outputPath = target;
    settings.format = "xlsx";
    settings.includeHeader = true;
    auto start = Clock::now();
    auto written = write_result(*table, settings, {});
    if (!written) return "failed: " + written.error();
    double elapsed = seconds_since(start);
    // The header row is written too, hence the + 1: 200,000 rows of 12 columns make 2,400,012
    // cells.
    const std::size_t cells = (table->height() + 1) * table->width();
    char line[160];
    std::snprintf(line, sizeof line, "%zu cells in %.3f s = %.2fM cells/s, %.0f MiB written", cells, elapsed,
                  static_cast<double>(cells) / elapsed / 1e6,
                  static_cast<double>(std::filesystem::file_size(target)) / 1048576.0);
    return line;
}

// Accepts each cell, counts it and keeps nothing, so the time measured with it is that of scanning
// and decoding without storing rows. restart() returns the count to zero, so it covers only cells
// added since.
class NullSink final : public CellSink {
public:
    Result<void> add(std::uint32_t, std::uint32_t, const WorkbookCell&, bool) override {
        ++cells;
        return {};
    }
    void restart() override { cells = 0; }
    std::size_t cells = 0;
};

// Ignores the events it receives, which leaves the cost of the XML scan itself.
class NullHandler final : public XmlHandler {
public:
    void start(std::string_view, const char**) override {}
    void end(std::string_view) override {}
};

// Times the stages one after another on the same file, then a complete read, and reports what the
// stages don't account for as the building of rows. The inflated parts stay in memory, so the
// scans and the decoding work on the same bytes without inflating again.
std::string split_xlsx(const std::string& path) {
    auto archive = ZipArchive::open(path);
    if (!archive) return "failed: " + archive.error();
    // Started after the archive is open, so opening it isn't part of the inflate time. The
    // complete read below does include opening, which therefore ends up in the remainder.
    auto start = Clock::now();
    auto sheet = archive->read("xl/worksheets/sheet1.xml");
    auto strings = archive->read("xl/sharedStrings.xml");
    auto styles = archive->read("xl/styles.xml");
    if (!sheet || !strings || !styles) return "failed to inflate";
    double inflate = seconds_since(start);

    start = Clock::now();
    // One handler serves both scanners on the same two parts, so their times can be compared
    // directly.
    NullHandler null_handler;
    (void)scan_xml(sheet->view(), null_handler, "sheet");
    (void)scan_xml(strings->view(), null_handler, "sharedStrings");
    double expat_only = seconds_since(start);

    start = Clock::now();
    auto quick_sheet = scan_xml_fast(sheet->view(), null_handler, "sheet");
    auto quick_strings = scan_xml_fast(strings->view(), null_handler, "sharedStrings");
    double quick_only = seconds_since(start);
    // True only if both parts were scanned to the end. Otherwise the quick time covers an
    // unfinished scan, and the printed line says so.
    const bool quick = quick_sheet && *quick_sheet == FastScan::Done && quick_strings && *quick_strings == FastScan::Done;

    start = Clock::now();
    // Strings and formats come first because decoding the sheet takes both tables; their reading
    // counts towards the cells time.
    auto table = read_shared_strings(strings->view());
    auto formats = read_cell_formats(styles->view());
    if (!table || !formats) return "failed to read strings or styles";
    NullSink sink;
    auto read = read_xlsx_sheet(sheet->view(), *table, *formats, sink);
    if (!read) return "failed: " + read.error();
    double cells = seconds_since(start);

    start = Clock::now();
    auto reader = open_workbook(path);
    auto rows = read_sheet_rows(**reader, 0);
    double total = seconds_since(start);

    char line[512];
    // Scan times aren't subtracted, since the cells time already contains a scan. With 2.0 s in
    // total, 0.3 s inflating and 1.2 s on cells, 0.5 s or 25% is left for building rows. The three
    // come from separate runs, so the remainder carries their noise.
    std::snprintf(line, sizeof line,
                  "sheet XML %.0f MiB: inflate %.3f s, expat alone %.3f s, quick scan alone %.3f s%s, "
                  "cells (scan + handlers) %.3f s, whole read %.3f s -> building rows %.3f s (%.0f%%)",
                  sheet->size / 1048576.0, inflate, expat_only, quick_only, quick ? "" : " (gave up: expat read it)",
                  cells, total, total - inflate - cells,
                  100.0 * (total - inflate - cells) / total);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000;
    auto folder = std::filesystem::temp_directory_path() / "colvane-bench-workbook";
    std::filesystem::create_directories(folder);
    // The row count is part of the name, so runs with different sizes keep separate files and a
    // repeated size reuses its own.
    std::string stem = (folder / ("data_" + std::to_string(rows))).string();
    std::string xlsx = stem + ".xlsx";
    // 65,535 data rows plus the header fill the 65,536 rows an XLS sheet can hold. A smaller run
    // uses its own count, such as small_1000.xlsx.
    std::string xls_source = (folder / ("small_" + std::to_string(std::min<std::size_t>(rows, 65535)))).string() + ".xlsx";
    std::string ods = stem + ".ods";
    // Drops the five characters of ".xlsx".
    std::string xls = xls_source.substr(0, xls_source.size() - 5) + ".xls";
    // Generated in a child: a forked child starts with its parent's peak, which must stay small.
    std::fflush(stdout);
    if (pid_t pid = fork(); pid == 0) {
        // Files already there are kept. Both XLSX files must come before the conversions, which
        // read them.
        if (!std::filesystem::exists(xlsx)) generate_xlsx(xlsx, rows);
        if (!std::filesystem::exists(xls_source)) generate_xlsx(xls_source, std::min<std::size_t>(rows, 65535));
        if (!std::filesystem::exists(ods)) convert(xlsx, "ods", ods);
        if (!std::filesystem::exists(xls)) convert(xls_source, "xls", xls);
        // Ends the child here, without running exit handlers or going on to the measurements meant
        // for the parent.
        std::_Exit(0);
    } else {
        int status = 0;
        // The parent must wait, as the checks and sizes below depend on files the child is still
        // writing.
        waitpid(pid, &status, 0);
    }
    // The conversions ran in another process, so their outcome is read from whether the files
    // exist; one left by an earlier run counts too.
    bool have_ods = std::filesystem::exists(ods);
    bool have_xls = std::filesystem::exists(xls);

    std::printf("workbook reading, %zu data rows x 12 columns (files in %s)\n", rows, folder.c_str());
    // The shift gives whole MiB rounded down, so a file of 14.9 MiB is labelled 14.
    measure("xlsx (" + std::to_string(std::filesystem::file_size(xlsx) >> 20) + " MiB)", [&] { return read_workbook(xlsx); });
    measure("xlsx time split", [&] { return split_xlsx(xlsx); });
    // Written under a different name, so the input kept for later runs isn't replaced.
    measure("xlsx write (table of that sheet)", [&] { return write_workbook(xlsx, stem + "_written.xlsx"); });
    if (have_ods) measure("ods (LibreOffice)", [&] { return read_workbook(ods); });
    else std::printf("ods: skipped (LibreOffice not installed)\n");
    if (have_xls) measure("xls (LibreOffice, <= 65,535 rows)", [&] { return read_workbook(xls); });
    else std::printf("xls: skipped (LibreOffice not installed)\n");
    return 0;
}
