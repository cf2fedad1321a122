#include "export/merge_and_export.h"

#include <utility>

#include "export/result_writer.h"
#include "export/vertical_stream.h"
#include "merge/merge_all.h"
#include "merge/worker_thread.h"

namespace colvane {

Result<Json> merge_and_export(std::vector<FileConfig> files, ExportSettings settings) {
    return run_on_worker(
        [files = std::move(files), settings = std::move(settings)]() -> Result<Json> {
            if (can_stream_vertical(files, settings)) {
                auto streamed = stream_vertical(files, settings);
                if (!streamed) return fail(streamed.error());
                return Json(*streamed);
            }
            auto merged = merge_all(files, merge_options_from(settings));
            if (!merged) return fail(merged.error());
            auto written = write_result(*merged, settings, files);
            if (!written) return fail(written.error());
            return Json(*written);
        },
        "Merge thread panicked");
}

}  // namespace colvane
