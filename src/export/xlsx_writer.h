#pragma once
// The XLSX result: one worksheet "Sheet1" (with splitSheets, as many as the rows need: "Sheet2"
// and on continue where the sheet before is full, each under the header) holding every non-empty cell of the table as an inline
// text cell (or, with numbersAsNumbers, a number cell where writes_as_number), without styles. The package is written by hand: a few fixed parts stored as they
// are, and the sheet XML produced in chunks and deflated on a second thread while the next chunk
// is made, into a temporary file that replaces the target only when complete.
#include <string>

#include "dataframe/string_table.h"
#include "merge/job_progress.h"
#include "types/export_settings.h"
#include "types/result.h"

namespace colvane {

// Answers settings.outputPath. Failures: "Header write error: ..." and "Cell write error: ..."
// for what a worksheet cannot hold (checked before any file is made), "Failed to save XLSX: ..."
// for the file itself. With `progress`: the rows are reported as in write_result, and a
// cancelled job stops with kMergeCancelled and leaves no file.
Result<std::string> write_xlsx(const StringTable& table, const ExportSettings& settings,
                               JobProgress* progress = nullptr);

}  // namespace colvane
