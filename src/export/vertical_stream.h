#pragma once
// The vertical merge written as it is read: when no step needs the whole result (no
// de-duplication, delimited output, delimited inputs), each file goes from its reader to the
// output in turn, a few pieces of it held at a time (see text_rows.h). The output is the same, byte for
// byte, as merging in memory and writing the result.
#include <cstddef>
#include <string>

#include "dataframe/piece_reader.h"
#include <vector>

#include "merge/job_progress.h"
#include "types/export_settings.h"
#include "types/file_config.h"
#include "types/result.h"

namespace colvane {

// Whether merge-and-export can stream this job.
bool can_stream_vertical(const std::vector<FileConfig>& files, const ExportSettings& settings);

// The job, streamed; answers outputPath. The same answers as merging and writing: every file's
// loading failure before any file is created, and no output file after a failure.
// With `progress`, each file fills an equal share of the bar (reading, then writing its rows;
// there is no separate merging stage) and a cancelled job stops with kMergeCancelled.
// `piece_size` is the size of the pieces the files are read in (for tests: every place a piece
// can end).
// REQUIRES: can_stream_vertical(files, settings).
Result<std::string> stream_vertical(const std::vector<FileConfig>& files, const ExportSettings& settings,
                                    JobProgress* progress = nullptr, std::size_t piece_size = PieceReader::kPieceSize);

}  // namespace colvane
