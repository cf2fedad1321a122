#pragma once
// The join written as it is read: when no step needs the whole result (no de-duplication,
// delimited output, delimited inputs), the other files are read first, each keeping only the
// first row of every key, and file 1 then goes from its reader to the output row by row; its
// cells are never held. The output is the same, byte for byte, as joining in memory and writing
// the result.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "merge/job_progress.h"
#include "types/export_settings.h"
#include "types/file_config.h"
#include "types/result.h"

namespace colvane {

// How much memory the other files' kept rows may take before the join goes through temporary
// files, one share of the keys at a time, and the pieces file 1 is read in. Tests set small ones.
struct JoinLimits {
    std::uint64_t memoryBudget = 0;  // bytes; 0: a quarter of the machine's memory
    // Small enough that the few pieces in flight cost little memory, large enough that handing
    // them over costs little time.
    std::size_t leftPiece = std::size_t{1} << 20;
};

// Whether merge-and-export can stream this job.
bool can_stream_join(const std::vector<FileConfig>& files, const ExportSettings& settings);

// The job, streamed; answers outputPath. The same answers as merging and writing: every file's
// loading failure and every merge failure before any file is created, and no output file after a
// failure. With `progress`, a cancelled job stops with kMergeCancelled. The temporary files of a
// join larger than its budget are gone once it ends, however it ends.
// REQUIRES: can_stream_join(files, settings).
Result<std::string> stream_join(const std::vector<FileConfig>& files, const ExportSettings& settings,
                                JobProgress* progress = nullptr, const JoinLimits& limits = {});

}  // namespace colvane
