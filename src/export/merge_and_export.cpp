#include "export/merge_and_export.h"

#include <utility>

#include "export/result_writer.h"
#include "merge/merge_all.h"
#include "merge/preview.h"
#include "merge/worker_thread.h"

namespace colvane {

namespace {

// The table a job writes: the merge under the job's settings. The preview and the export both
// take it from here, so that what the preview shows is what the file gets.
Result<StringTable> merged_for_export(const std::vector<FileConfig>& files, const ExportSettings& settings) {
    return merge_all(files, merge_options_from(settings));
}

}  // namespace

Result<Json> merge_and_export(std::vector<FileConfig> files, ExportSettings settings) {
    return run_on_worker(
        [files = std::move(files), settings = std::move(settings)]() -> Result<Json> {
            auto merged = merged_for_export(files, settings);
            if (!merged) return fail(merged.error());
            auto written = write_result(*merged, settings, files);
            if (!written) return fail(written.error());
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
