// Delimited parsing throughput and memory: the record reader alone on unquoted text, then the
// probe (parse_file) and load on generated CSV files of 12 columns where some fields are quoted
// and hold delimiters, doubled quotes and line breaks.
//
//   bench_parse [SIZE_MB ...]      (default: 100 1000)
//
// Every measurement runs in a child process of its own, so that its peak resident memory
// (ru_maxrss) is its own. Data goes to the temporary folder and is kept for later runs.
//
// load runs twice: on virtual machines the first process to touch that much fresh memory pays for
// the host backing it, which the second run shows without.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dataframe/load.h"
#include "parse/probe.h"
#include "parse/record_reader.h"
#include "parse/text_decoding.h"

#include "bench_support.h"

namespace {

using namespace colvane;
using Clock = std::chrono::steady_clock;

using bench::Random;

const char* const kFirst[] = {"Alice", "Bob", "Chloé", "Dmitri", "Eve", "Farid", "Grace", "Hiro"};
const char* const kLast[] = {"Smith", "Müller", "Nakamura", "O'Brien", "Kowalski", "García", "Lee"};
const char* const kCity[] = {"Zürich", "Lyon", "Porto", "Osaka", "Leeds", "Graz", "Austin"};
const char* const kStatus[] = {"open", "closed", "pending", "void"};

// One record of 12 fields; about one in eight has a quoted comment with a delimiter, a doubled
// quote or a line break.
void append_record(std::string& out, Random& random, std::size_t id, bool quoting) {
    out += std::to_string(id);
    out += ',';
    out += kFirst[random.below(8)];
    out += ',';
    out += kLast[random.below(7)];
    out += ",user";
    out += std::to_string(random.below(100000));
    out += "@example.com,";
    out += kCity[random.below(7)];
    out += ",2024-";
    out += std::to_string(1 + random.below(12));
    out += '-';
    out += std::to_string(1 + random.below(28));
    out += ',';
    out += std::to_string(random.below(100000));
    out += '.';
    out += std::to_string(random.below(100));
    out += ',';
    out += std::to_string(random.below(500));
    out += ',';
    out += kStatus[random.below(4)];
    out += ",";
    switch (quoting ? random.below(8) : 7) {
        case 0: out += "\"late, but complete\""; break;
        case 1: out += "\"said \"\"fine\"\" twice\""; break;
        case 2: out += "\"first line\nsecond line\""; break;
        default: out += "no comment"; break;
    }
    out += ",SKU-";
    out += std::to_string(random.below(1000000));
    out += ",";
    out += random.below(2) ? "true" : "false";
    out += '\n';
}

const char* kHeader = "id,first,last,email,city,date,amount,quantity,status,comment,sku,active\n";

std::string generate_text(std::size_t bytes, bool quoting) {
    std::string out = kHeader;
    out.reserve(bytes + 256);
    Random random{1};
    for (std::size_t id = 1; out.size() < bytes; ++id) append_record(out, random, id, quoting);
    return out;
}

// Writes the file in pieces so that the parent process stays small.
std::string generate_file(std::size_t megabytes) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("colvane-bench-parse-" + std::to_string(megabytes) + "mb.csv");
    const std::size_t bytes = megabytes << 20;
    std::error_code error;
    if (std::filesystem::file_size(path, error) >= bytes && !error) return path.string();
    std::ofstream file(path, std::ios::binary);
    Random random{1};
    std::string chunk = kHeader;
    std::size_t written = 0;
    for (std::size_t id = 1; written + chunk.size() < bytes; ++id) {
        append_record(chunk, random, id, true);
        if (chunk.size() >= (1u << 20)) {
            file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            written += chunk.size();
            chunk.clear();
        }
    }
    file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    return path.string();
}

struct Measure {
    double seconds = 0;
    double peak_mb = 0;
    std::string note;
};

// Runs `job` in a child; the job reports its own timing and a note on a pipe.
Measure in_child(const std::function<std::pair<double, std::string>()>& job) {
    auto run = bench::run_in_child([&] {
        auto [seconds, note] = job();
        return std::to_string(seconds) + " " + note;
    });
    const std::string& line = run.report;
    Measure m;
    m.peak_mb = run.peak_mb;
    m.seconds = std::atof(line.c_str());
    const auto space = line.find(' ');
    m.note = space == std::string::npos ? "child failed" : line.substr(space + 1);
    return m;
}

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Reads every record of `text` and gives the best time of three runs.
std::pair<double, std::size_t> tokenize(std::string_view text) {
    double best = 1e9;
    std::size_t cells = 0;
    for (int run = 0; run < 3; ++run) {
        TextArena arena;
        RecordReader reader(text, ',', arena);
        cells = 0;
        const auto start = Clock::now();
        while (reader.next()) cells += reader.cells().size();
        best = std::min(best, since(start));
    }
    return {best, cells};
}

void report(const char* what, double megabytes, const Measure& m, double file_mb) {
    char ratio[32] = "";
    if (file_mb > 0) std::snprintf(ratio, sizeof ratio, "(%.2fx file)", m.peak_mb / file_mb);
    std::printf("%-34s %6.0f MB/s  %7.3f s  peak %7.1f MB %-13s  %s\n", what, megabytes / m.seconds, m.seconds,
                m.peak_mb, ratio, m.note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::atol(argv[i])));
    if (sizes.empty()) sizes = {100, 1000};

    const std::size_t unquoted_mb = 256;
    Measure plain = in_child([&] {
        const std::string text = generate_text(unquoted_mb << 20, false);
        auto [seconds, cells] = tokenize(text);
        return std::pair{seconds, std::to_string(cells) + " cells"};
    });
    report("record reader, unquoted, in memory", static_cast<double>(unquoted_mb), plain, 0);

    for (std::size_t size : sizes) {
        const std::string path = generate_file(size);
        const double file_mb = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
        std::printf("-- %s (%.0f MB)\n", path.c_str(), file_mb);

        Measure mixed = in_child([&] {
            auto text = read_file_to_string(path);
            if (!text) return std::pair{0.0, text.error()};
            auto [seconds, cells] = tokenize(text->text);
            return std::pair{seconds, std::to_string(cells) + " cells"};
        });
        report("record reader, some quoted", file_mb, mixed, 0);

        Measure probe = in_child([&] {
            const auto start = Clock::now();
            auto meta = parse_file(path);
            const double seconds = since(start);
            return std::pair{seconds, meta ? std::to_string(meta->rowCount) + " rows" : meta.error()};
        });
        report("probe (parse_file)", file_mb, probe, file_mb);

        for (int repeat = 0; repeat < 2; ++repeat) {
            Measure loaded = in_child([&] {
                FileConfig config;
                config.path = path;
                const auto start = Clock::now();
                auto table = load(config);
                const double seconds = since(start);
                return std::pair{seconds, table ? std::to_string(table->height()) + " rows x " +
                                                      std::to_string(table->width()) + " columns"
                                                : table.error()};
            });
            report("load", file_mb, loaded, file_mb);
        }

        Measure filtered = in_child([&] {
            FileConfig config;
            config.path = path;
            config.skipEmptyRows = true;
            config.excludedColumns = {"comment", "email"};
            const auto start = Clock::now();
            auto table = load(config);
            const double seconds = since(start);
            return std::pair{seconds, table ? std::to_string(table->height()) + " rows" : table.error()};
        });
        report("load, skipEmptyRows + 2 excluded", file_mb, filtered, file_mb);
    }
    return 0;
}
