#pragma once
// What the export tests share: running a command for its output, reading a workbook with
// openpyxl (a reader that shares no code with us), and running with a cap on file size.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "export/result_writer.h"
#include "merge/merge_all.h"
#include "merge/test_tables.h"
#include "types/export_settings.h"
#include "types/json.h"

namespace colvane::testing {

// The answer of a job that writes `path`, and the bytes it left there ("<none>" when no file was
// left); the file is removed.
inline std::pair<Result<std::string>, std::string> outcome(const std::string& path, Result<std::string> answer) {
    std::string bytes = std::filesystem::exists(path) ? read_text(path) : "<none>";
    std::filesystem::remove(path);
    return {std::move(answer), bytes};
}

// The job merged in memory and written, as merge-and-export does when it cannot stream.
inline Result<std::string> in_memory(const std::vector<FileConfig>& files, const ExportSettings& settings) {
    auto merged = merge_all(files, merge_options_from(settings));
    if (!merged) return fail(merged.error());
    return write_result(*merged, settings, files);
}

inline ExportSettings settings_for(const std::string& path, const std::string& format, bool header = true) {
    ExportSettings settings;
    settings.outputPath = path;
    settings.format = format;
    settings.includeHeader = header;
    return settings;
}

// What a command prints on its standard output; the test fails when it does not end well.
inline std::string output_of(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << command << "\n" << out;
    return out;
}

// The sheet names, stored cells and styling that openpyxl finds (see read_xlsx.py).
inline Json read_with_openpyxl(const std::string& path) {
    // By the source folder, not __FILE__: ccache builds name sources by relative paths.
    const std::string script = std::string(COLVANE_TESTS_DIR) + "/export/read_xlsx.py";
    return Json::parse(output_of("/usr/bin/python3 '" + script + "' '" + path + "'"), nullptr, false);
}

// Runs `work` while the process may not grow a file beyond `bytes` (writes then fail with EFBIG).
inline void with_file_size_limit(rlim_t bytes, const std::function<void()>& work) {
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = bytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    work();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old_limit), 0);
    std::signal(SIGXFSZ, SIG_DFL);
}

}  // namespace colvane::testing
