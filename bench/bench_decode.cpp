// Text decoding throughput: UTF-8 validation in memory, and read_file_to_string from a file.
// The data is generated (fixed seed) into the temporary folder: mostly ASCII with a sprinkle of
// accented letters, the shape of real CSV exports.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "parse/text_decoding.h"
#include "parse/utf8.h"

namespace {

// 256 MiB, or 268,435,456 bytes.
constexpr std::size_t kSize = 256u << 20;

// The text is built once, on the first call, and kept in a static, so later callers get the same
// bytes without paying for generation again.
const std::string& sample_text() {
    static const std::string text = [] {
        std::mt19937_64 rng(42);
        std::string out;
        out.reserve(kSize + 64);
        const char* words[] = {"Alice", "Bob", "Zürich", "12345", "2024-01-31", "\"quoted, text\"", "Müller", "x"};
        // Size is tested only between rows, so the text ends on a complete row and can pass kSize
        // by up to 179 bytes: a row of twelve 14-byte words with their separators is 180.
        while (out.size() < kSize) {
            for (int c = 0; c < 12; ++c) {
                out += words[rng() % 8];
                out += c == 11 ? '\n' : ',';
            }
        }
        return out;
    }();
    return text;
}

const std::string& sample_file() {
    static const std::string path = [] {
        auto p = std::filesystem::temp_directory_path() / "colvane-bench-decode.csv";
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before its path is handed out.
        std::ofstream(p, std::ios::binary).write(sample_text().data(), static_cast<std::streamsize>(sample_text().size()));
        return p.string();
    }();
    return path;
}

void BM_ValidateUtf8(benchmark::State& state) {
    // Fetched ahead of the loop to keep generation out of the measured time.
    const std::string& text = sample_text();
    for (auto _ : state) benchmark::DoNotOptimize(colvane::validate_utf8(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValidateUtf8)->Unit(benchmark::kMillisecond);

void BM_ValidateAscii(benchmark::State& state) {
    std::string text(kSize, 'a');
    for (auto _ : state) benchmark::DoNotOptimize(colvane::validate_utf8(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValidateAscii)->Unit(benchmark::kMillisecond);

void BM_ReadFileToString(benchmark::State& state) {
    const std::string& path = sample_file();
    for (auto _ : state) {
        // The result lives inside the loop body, so freeing it is timed along with the read.
        auto text = colvane::read_file_to_string(path);
        if (!text) state.SkipWithError(text.error().c_str());
        benchmark::DoNotOptimize(text);
    }
    // The file was written from sample_text(), so this is also its size in bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample_text().size()));
}
BENCHMARK(BM_ReadFileToString)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
