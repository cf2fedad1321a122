#include "export/merge_and_export.h"

#include <utility>

#include "export/join_stream.h"
#include "export/result_writer.h"
#include "export/vertical_stream.h"
#include "export/xlsx_limits.h"
#include "merge/first_rows.h"
#include "merge/merge_all.h"
#include "merge/preview.h"
#include "merge/worker_thread.h"

namespace colvane {

namespace {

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
    if (can_stream_join(files, settings)) return stream_join(files, settings, progress);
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

Result<Json> preview_merge(std::vector<FileConfig> files, ExportSettings settings, JobProgress* progress,
                           bool count_rows) {
    return run_on_worker(
        [files = std::move(files), settings = std::move(settings), progress, count_rows]() -> Result<Json> {
            const MergeOptions options = merge_options_from(settings);
            // The first rows without reading on: a failure further in a file comes with the count.
            auto first = merge_first_rows(files, options, kPreviewRows, progress, ReadRest::Stop);
            if (!first) return fail(first.error());
            if (!first->totalRows && count_rows) {
                auto counted = merged_row_count(files, options, progress);
                if (!counted) return fail(counted.error());
                first->totalRows = *counted;
            }
            return table_preview(first->table, first->totalRows);
        },
        "Preview thread panicked");
}

Result<Json> preview_row_count(std::vector<FileConfig> files, ExportSettings settings, JobProgress* progress) {
    return run_on_worker(
        [files = std::move(files), settings = std::move(settings), progress]() -> Result<Json> {
            auto counted = merged_row_count(files, merge_options_from(settings), progress);
            if (!counted) return fail(counted.error());
            return Json(*counted);
        },
        "Preview thread panicked");
}

}  // namespace colvane
