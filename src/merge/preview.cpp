/*
 * Turns the first rows of a table into JSON in two shapes: objects keyed by column name, or one
 * object with column names, row arrays and a total. get_preview builds the options, runs the
 * row-limited merge on a worker thread and passes its table to preview_rows; table_preview serves
 * callers that already hold a table. Both shapes walk the rows outside and the columns inside, so
 * every column needs a cell at each row index below the table's height.
 */
#include "merge/preview.h"

#include <algorithm>
#include <utility>

#include "merge/first_rows.h"
#include "merge/merge_all.h"
#include "merge/worker_thread.h"

namespace colvane {

Json preview_rows(const StringTable& table) {
    Json rows = Json::array();
    const std::size_t count = std::min(table.height(), kPreviewRows);
    for (std::size_t row = 0; row < count; ++row) {
        Json object = Json::object();
        // The text is copied into a std::string, so the JSON does not depend on the table's
        // buffers.
        for (const Column& column : table.columns()) object[column.name] = std::string(column.cells[row].text());
        rows.push_back(std::move(object));
    }
    return rows;
}

Json table_preview(const StringTable& table) { return table_preview(table, table.height()); }

// The total is passed through unchecked: a table cut to 100 rows may come with a total of 5000.
Json table_preview(const StringTable& table, std::optional<std::uint64_t> totalRows) {
    Json columns = Json::array();
    for (const Column& column : table.columns()) columns.push_back(column.name);
    Json rows = Json::array();
    const std::size_t count = std::min(table.height(), kPreviewRows);
    for (std::size_t row = 0; row < count; ++row) {
        Json cells = Json::array();
        for (const Column& column : table.columns()) {
            const Cell& cell = column.cells[row];
            // Null keeps a missing cell apart from an empty text, a difference that preview_rows
            // drops.
            cells.push_back(cell.is_missing() ? Json() : Json(std::string(cell.text())));
        }
        rows.push_back(std::move(cells));
    }
    return Json{{"columns", std::move(columns)},
                {"rows", std::move(rows)},
                {"totalRows", totalRows ? Json(*totalRows) : Json(nullptr)}};
}

Result<Json> get_preview(std::vector<FileConfig> files, std::string mergeDirection, bool keepUnmatched,
                         bool renameDuplicates, std::vector<std::string> joinColumns) {
    MergeOptions options;
    options.mergeDirection = std::move(mergeDirection);
    options.keepUnmatched = keepUnmatched;
    options.renameDuplicates = renameDuplicates;
    options.joinColumns = std::move(joinColumns);
    // The job owns its files and options, moved into the lambda. A failed merge comes back as an
    // ordinary error; the panic text is for an escaping exception.
    return run_on_worker(
        [files = std::move(files), options = std::move(options)]() -> Result<Json> {
            // The first rows' path gives merge_all's first rows and failures (every file is still
            // read to its end for them), without merging every row.
            auto first = merge_first_rows(files, options, kPreviewRows);
            if (!first) return fail(first.error());
            return preview_rows(first->table);
        },
        "Preview thread panicked");
}

}  // namespace colvane
