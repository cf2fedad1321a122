#include "export/merge_and_export.h"

#include <utility>

#include "export/result_writer.h"
#include "export/vertical_stream.h"
#include "export/xlsx_limits.h"
#include "merge/merge_all.h"
#include "merge/preview.h"
#include "merge/worker_thread.h"

namespace colvane {

namespace {

// The table a job writes: the merge under the job's settings. The preview and the export both
// take it from here, so that what the preview shows is what the file gets.
Result<StringTable> merged_for_export(const std::vector<FileConfig>& files, const ExportSettings& settings,
                                      JobProgress* progress = nullptr) {
    return merge_all(files, merge_options_from(settings), progress);
}

// The merge of an export: a workbook that must hold every row on one sheet refuses as soon as the
// rows the result will surely have are too many, before the rest of the input is read. Removing
// repeated rows may shrink the result, so then only the writer can tell.
Result<StringTable> merged_for_writing(const std::vector<FileConfig>& files, const ExportSettings& settings,
                                       JobProgress* progress) {
    MergeOptions options = merge_options_from(settings);
    if (settings.format == "xlsx" && !settings.splitSheets && !settings.deduplicate) {
        options.rowsKnown = [header = settings.includeHeader](std::uint64_t rows) {
            return check_xlsx_rows(rows, header, true);
        };
    }
    return merge_all(files, options, progress);
}

// Reading the files takes the first share of the bar, the merge a little and writing the rest:
// writing text or a workbook costs more than reading the same rows.
constexpr unsigned kReadEnd = 400;  // the merge starts here
constexpr unsigned kMergeEnd = 450;

Result<std::string> export_job(const std::vector<FileConfig>& files, const ExportSettings& settings,
                               JobProgress* progress) {
    if (can_stream_vertical(files, settings)) return stream_vertical(files, settings, progress);
    if (progress != nullptr) progress->window(0, kReadEnd);
    auto merged = merged_for_writing(files, settings, progress);
    if (!merged) return fail(merged.error());
    if (progress != nullptr) progress->window(kMergeEnd, 1000);
    return write_result(*merged, settings, files, progress);
}

}  // namespace

Result<Json> merge_and_export(std::vector<FileConfig> files, ExportSettings settings, JobProgress* progress) {
    return run_on_worker(
        [files = std::move(files), settings = std::move(settings), progress]() -> Result<Json> {
            auto written = export_job(files, settings, progress);
            if (!written) return fail(written.error());
            if (progress != nullptr) progress->finished();
            return Json(*written);
        },
        "Merge thread panicked");
}

Result<Json> preview_merge(std::vector<FileConfig> files, ExportSettings settings) {
    return run_on_worker(
        [files = std::move(files), settings = std::move(settings)]() -> Result<Json> {
            auto merged = merged_for_export(files, settings);
            if (!merged) return fail(merged.error());
            return table_preview(*merged);
        },
        "Preview thread panicked");
}

}  // namespace colvane
