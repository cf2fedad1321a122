// Merge and export throughput and memory:
//   1. vertical merge of 10 CSV files x 200,000 rows x 12 columns (the files' column sets differ;
//      every column is kept) written as CSV, compared with `cat` of the same files into one;
//   2. the same merge written as XLSX; a worksheet holds at most 1,048,576 rows, so the full set
//      (2,000,000 rows) is refused before anything is written, and the first five files
//      (1,000,000 rows) are written instead;
//   3. a left join of two 1,000,000-row CSV files on a text key, written as CSV.
//
//   bench_merge [ROWS_PER_FILE] [JOIN_ROWS]      (defaults: 200000 1000000)
//
// Each measurement runs in a child process of its own so that its peak resident memory
// (ru_maxrss) is its own. Data is generated into the temporary folder, not kept in the repo.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "export/result_writer.h"
#include "merge/merge_all.h"

#include "bench_support.h"

namespace {

using namespace colvane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using bench::Random;

const char* const kWords[] = {"Alice", "Bob", "Chloé", "Dmitri", "Zürich", "Lyon", "Porto", "open",
                              "closed", "pending", "Smith, J", "O'Brien"};

void append_value(std::string& out, Random& random, std::size_t column) {
    switch (column % 4) {
        case 0: out += std::to_string(random.below(1000000)); break;
        case 1: {
            const char* word = kWords[random.below(std::size(kWords))];
            if (std::string_view(word).find(',') != std::string_view::npos) {
                out += '"';
                out += word;
                out += '"';
            } else {
                out += word;
            }
            break;
        }
        case 2: out += std::to_string(random.below(100000)) + "." + std::to_string(random.below(100)); break;
        default: if (random.below(10) != 0) out += "2024-0" + std::to_string(1 + random.below(9)) + "-1" + std::to_string(random.below(10));
    }
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// File f of the vertical set: 12 of 16 column names, starting at f, so neighbours share most.
std::vector<fs::path> vertical_inputs(const fs::path& folder, std::size_t rows) {
    std::vector<fs::path> paths;
    for (std::size_t f = 0; f < 10; ++f) {
        fs::path path = folder / ("part" + std::to_string(f) + "_" + std::to_string(rows) + ".csv");
        paths.push_back(path);
        if (fs::exists(path)) continue;
        Random random{f + 1};
        std::string text;
        text.reserve(rows * 100);
        for (std::size_t c = 0; c < 12; ++c) text += (c ? "," : "") + std::string("col") + std::to_string((f + c) % 16);
        text += '\n';
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t c = 0; c < 12; ++c) {
                if (c) text += ',';
                append_value(text, random, (f + c) % 16);
            }
            text += '\n';
        }
        write_file(path, text);
    }
    return paths;
}

// Two files keyed by "key-NNNNNNN"; the right one holds a shuffled subset of the left keys plus
// keys of its own, and some keys twice.
std::vector<fs::path> join_inputs(const fs::path& folder, std::size_t rows) {
    std::vector<fs::path> paths{folder / ("left_" + std::to_string(rows) + ".csv"),
                                folder / ("right_" + std::to_string(rows) + ".csv")};
    if (fs::exists(paths[0]) && fs::exists(paths[1])) return paths;
    for (int side = 0; side < 2; ++side) {
        Random random{static_cast<std::uint64_t>(100 + side)};
        std::string text = side == 0 ? "key,a1,a2,a3,a4,a5\n" : "key,b1,b2,b3,b4,b5\n";
        for (std::size_t r = 0; r < rows; ++r) {
            std::size_t key = side == 0 ? r : random.below(rows * 5 / 4);
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "key-%07zu", key);
            text += buffer;
            for (std::size_t c = 0; c < 5; ++c) {
                text += ',';
                append_value(text, random, c);
            }
            text += '\n';
        }
        write_file(paths[side], text);
    }
    return paths;
}

struct Measure {
    double seconds;
    double peak_mb;
};

// Runs `work` in a child process; its wall time and peak resident memory.
Measure in_child(const std::function<int()>& work) {
    auto run = bench::run_in_child([&] { return std::to_string(work()); });
    if (!run.ok || run.report != "0") std::fprintf(stderr, "child failed (%s)\n", run.report.c_str());
    return {run.seconds, run.peak_mb};
}

std::uintmax_t total_size(const std::vector<fs::path>& paths) {
    std::uintmax_t total = 0;
    for (const auto& path : paths) total += fs::file_size(path);
    return total;
}

int merge_to(const std::vector<fs::path>& inputs, const ExportSettings& settings) {
    std::vector<FileConfig> files;
    for (const auto& path : inputs) files.push_back(FileConfig{path.string()});
    auto merged = merge_all(files, merge_options_from(settings));
    if (!merged) {
        std::fprintf(stderr, "%s\n", merged.error().c_str());
        return 1;
    }
    auto written = write_result(*merged, settings, files);
    if (!written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    return 0;
}

void report(const char* name, Measure m, double input_mb, const fs::path& output) {
    std::printf("%-34s %8.2f s %9.1f MB peak (%.2fx input)  output %.1f MB\n", name, m.seconds, m.peak_mb,
                m.peak_mb / input_mb, static_cast<double>(fs::file_size(output)) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000;
    const std::size_t join_rows = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
    const fs::path folder = fs::temp_directory_path() / "colvane-bench-merge";
    fs::create_directories(folder);

    auto inputs = vertical_inputs(folder, rows);
    const double input_mb = static_cast<double>(total_size(inputs)) / (1024.0 * 1024.0);
    std::printf("vertical: 10 files x %zu rows x 12 columns, %.1f MB\n", rows, input_mb);

    std::string cat = "cat";
    for (const auto& path : inputs) cat += " '" + path.string() + "'";
    const fs::path cat_out = folder / "cat.csv";
    cat += " > '" + cat_out.string() + "'";
    in_child([&] { return std::system(cat.c_str()) == 0 ? 0 : 1; });  // warm the page cache
    Measure copy = in_child([&] { return std::system(cat.c_str()) == 0 ? 0 : 1; });
    report("cat of the inputs", copy, input_mb, cat_out);

    ExportSettings settings;
    settings.includeHeader = true;
    settings.keepUnmatched = true;
    settings.format = "csv";
    settings.outputPath = (folder / "vertical.csv").string();
    Measure csv = in_child([&] { return merge_to(inputs, settings); });
    report("vertical merge -> CSV", csv, input_mb, settings.outputPath);
    std::printf("%-34s %8.2fx cat\n", "", csv.seconds / copy.seconds);

    settings.format = "xlsx";
    settings.outputPath = (folder / "vertical.xlsx").string();
    fs::remove(settings.outputPath);
    Measure refused = in_child([&] { return merge_to(inputs, settings) == 1 ? 0 : 1; });
    std::printf("%-34s %8.2f s %9.1f MB peak, no file: %s\n", "vertical merge -> XLSX (refused)", refused.seconds,
                refused.peak_mb, fs::exists(settings.outputPath) ? "NO" : "yes");
    std::vector<fs::path> half(inputs.begin(), inputs.begin() + 5);
    const double half_mb = static_cast<double>(total_size(half)) / (1024.0 * 1024.0);
    Measure xlsx = in_child([&] { return merge_to(half, settings); });
    report("vertical merge of 5 files -> XLSX", xlsx, half_mb, settings.outputPath);

    auto join = join_inputs(folder, join_rows);
    const double join_mb = static_cast<double>(total_size(join)) / (1024.0 * 1024.0);
    std::printf("join: 2 files x %zu rows, %.1f MB\n", join_rows, join_mb);
    ExportSettings joined;
    joined.includeHeader = true;
    joined.format = "csv";
    joined.mergeDirection = "horizontal";
    joined.joinColumns = {"key"};
    joined.outputPath = (folder / "joined.csv").string();
    Measure left = in_child([&] { return merge_to(join, joined); });
    report("left join -> CSV", left, join_mb, joined.outputPath);
    return 0;
}
