#pragma once
// Opening a workbook (XLSX, XLS or ODS) and reading one of its sheets.
//
// A reader lists its sheets when it is opened and reports the cells of one sheet at a time to a
// CellSink, cell by cell with their kinds. Descriptions of failures start with the format's
// prefix ("Xlsx error: ", "Xls error: ", "Ods error: ").
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/rows.h"
#include "parse/text_buffer.h"
#include "parse/workbook/cell.h"
#include "types/result.h"

namespace colvane {

enum class WorkbookFormat : std::uint8_t { Xlsx, Xls, Ods };

class SheetCells;

// What a read gives, after the format's prefix, when memory runs out.
inline constexpr std::string_view kWorkbookOutOfMemory = "not enough memory to read the workbook";

class CellSink {
public:
    virtual ~CellSink() = default;
    // Row and column from 0. `stable` says the cell's text lives in one of the reader's
    // stable_buffers() rather than in a buffer that will be reused.
    virtual Result<void> add(std::uint32_t row, std::uint32_t column, const WorkbookCell& cell, bool stable) = 0;
    // The same cell at every position of `rows` x `columns` from (row, column) (a repeated
    // cell); sinks that can keep it once should.
    virtual Result<void> add_repeated(std::uint32_t row, std::uint32_t column, std::uint32_t rows,
                                      std::uint32_t columns, const WorkbookCell& cell, bool stable) {
        for (std::uint32_t r = 0; r < rows; ++r) {
            for (std::uint32_t c = 0; c < columns; ++c) {
                if (auto added = add(row + r, column + c, cell, stable); !added) return added;
            }
        }
        return {};
    }
    // An upper bound of the cells to come, estimated from the size of the sheet's data.
    virtual void expect_at_most(std::uint64_t) {}
    // Forgets every cell added so far: the reader reads the sheet again from its start (a
    // quick scan gave up on XML it does not follow).
    virtual void restart() = 0;
};

class WorkbookReader {
public:
    virtual ~WorkbookReader() = default;
    // Every sheet the workbook declares, in workbook order, hidden ones included.
    virtual const std::vector<std::string>& sheet_names() const = 0;
    // Reports the cells of sheet `index` (< sheet_names().size()). Failures carry no prefix.
    virtual Result<void> read_sheet(std::size_t index, CellSink& sink) = 0;
    // The cells of sheet `index` when the reader already made them while it was opened (or the
    // failure their read gives, without the prefix), handed over once; nothing otherwise, and
    // the sheet is read with read_sheet.
    virtual std::optional<Result<SheetCells>> take_cells(std::size_t index);
    // Buffers that texts reported as stable point into (a shared string table).
    virtual std::vector<SharedTextBuffer> stable_buffers() const { return {}; }
    virtual WorkbookFormat format() const = 0;
};

std::string_view error_prefix(WorkbookFormat format);

// The format from the extension when it is "xlsx", "xls" or "ods" exactly (lower case); for any
// other spelling, from the content. Failure: the reader's description, "Cannot detect file
// format", or the system's message when the file cannot be read at all.
// `sheet` is the sheet the caller reads next, which a reader may make while it opens (an ODS
// workbook holds every sheet in one part); nothing when only the sheet names are wanted.
Result<std::unique_ptr<WorkbookReader>> open_workbook(const std::string& path,
                                                      std::optional<std::size_t> sheet = 0);

// One format's reader; failures are prefixed descriptions.
Result<std::unique_ptr<WorkbookReader>> open_xlsx(const std::string& path);
Result<std::unique_ptr<WorkbookReader>> open_xls(const std::string& path);
Result<std::unique_ptr<WorkbookReader>> open_ods(const std::string& path, std::optional<std::size_t> sheet = 0);

// The used range of sheet `index` as rows of text of equal width; a prefixed description on
// failure, also when the dense grid would be too large (read_sheet_cells keeps it sparse).
Result<Rows> read_sheet_rows(WorkbookReader& reader, std::size_t index);

}  // namespace colvane
