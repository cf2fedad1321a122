#pragma once
// `colvane merge`: the files listed as the window lists them, the options as flags or a preset's,
// and the request the window's "Merge & Save" (or the Apply tab's quick run) would send.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/page_request.h"
#include "lib/shell_context.h"
#include "types/result.h"

namespace colvane {

struct MergeFlags {
    std::vector<std::string> inputs;
    std::string output;
    std::optional<std::string> format;
    std::optional<std::string> preset;
    std::vector<std::string> join;
    bool inner = false;
    bool byPosition = false;
    bool commonOnly = false;
    bool dedupe = false;
    bool sourceColumn = false;
    bool numbers = false;
    std::optional<std::string> sheet;        // a position from 1, or a sheet's name
    std::optional<std::uint64_t> headerRow;  // from 1
    std::optional<std::string> encoding;
    std::optional<std::string> delimiter;    // comma, semicolon, tab, pipe, or one character
    std::vector<std::string> map;            // OLD=NEW, one column mapping each
    bool quiet = false;
};

// Why a merge did not run or failed, and the exit status that goes with it.
struct CommandFailure {
    int status;  // 1: the files or the merge failed; 2: the command line asks for something impossible
    std::string message;
};

template <class T> using CommandResult = std::expected<T, CommandFailure>;

// The output format: --format, else the output's extension when it names one, else `fallback`.
std::string output_format(const MergeFlags& flags, const std::string& fallback);

// Lists the inputs as the window would (each probed; a failed probe stops the command).
CommandResult<std::vector<ListedFile>> list_input_files(const MergeFlags& flags);

// The request the window sends for these files and flags.
CommandResult<MergeRequest> merge_request_for(const MergeFlags& flags, const std::vector<ListedFile>& files,
                                              const ShellContext& context);

// Runs the whole command: lists, builds the request, merges with progress on standard error when
// it is a terminal. Answers the exit status.
int run_merge_command(const MergeFlags& flags, const ShellContext& context);

// The stored presets the window can read, in the order the folder lists them.
Result<std::vector<PresetDocument>> readable_presets(const ShellContext& context);

}  // namespace colvane
