/*
 * Brings the listed files into the shape a preset was saved for, then hands them to the quick run.
 * The sheet rows are planned first without reading anything, then the missing sheets are probed,
 * the list is put in the preset's order, and text files whose saved delimiter differs are probed
 * again. The order matters because per-file settings are matched to positions in the ordered list.
 * The first failure stops the work with a message, and the caller's list and options are then
 * given back unchanged.
 */
#include "lib/preset_files.h"

#include <algorithm>
#include <set>
#include <utility>

#include "types/delimiter.h"

namespace colvane {
namespace {

bool is_workbook(const ListedFile& file) {
    if (file.error) return false;
    const std::string format = normalize_file_name(file.meta.format);
    return format == "xlsx" || format == "xls" || format == "ods";
}

// Does not look at the file's error, unlike is_workbook; its caller passes only files chosen by
// preset_file_settings_targets, which leaves failed ones out.
bool is_text(const ListedFile& file) {
    const std::string format = normalize_file_name(file.meta.format);
    return format == "csv" || format == "tsv" || format == "txt";
}

std::string no_such_sheet(const std::string& filename, const std::string& sheet) {
    return filename + " has no sheet named \"" + sheet + "\": choose its sheets on the Merge tab and save the settings again.";
}

// A row of the planned list: a listed row kept as it is, or a sheet of a workbook to read.
struct PlannedRow {
    // When set, the row is complete and the other members are unused. When empty, they say which
    // sheet to probe and which name to put in front of an error.
    std::optional<ListedFile> file;
    std::string path;
    std::uint64_t sheetIndex = 0;
    std::string filename;
};

// The list with each saved workbook's rows replaced by its saved sheets, in saved order, where its
// first row was: a sheet already listed keeps its row, another is to be read.
std::optional<std::string> plan_sheet_rows(const std::vector<PresetWorkbookSheets>& entries,
                                           const std::vector<ListedFile>& files, std::vector<PlannedRow>& plan) {
    for (const ListedFile& file : files) plan.push_back({file, {}, 0, {}});
    // Paths of workbooks an entry has already claimed. Rows of one workbook share a path, so
    // marking the path covers them all, and a second entry of the same name goes on to another
    // workbook of that name.
    std::set<std::string> done;
    for (const PresetWorkbookSheets& entry : entries) {
        const std::string wanted = normalize_file_name(entry.filename);
        auto first = std::find_if(files.begin(), files.end(), [&](const ListedFile& file) {
            return is_workbook(file) && !done.contains(normalize_path(file.meta.path)) &&
                   normalize_file_name(file.meta.filename) == wanted;
        });
        // An entry whose workbook is not listed is passed over without a message.
        if (first == files.end()) continue;
        const std::string key = normalize_path(first->meta.path);
        done.insert(key);
        const std::vector<std::string>& sheets = first->meta.sheets;
        std::vector<std::uint64_t> indexes;
        // Here the saved sheet names are ignored and the workbook's present sheets are taken in
        // their own order, so sheets added since the save are included.
        if (entry.everySheet) {
            for (std::uint64_t i = 0; i < sheets.size(); ++i) indexes.push_back(i);
        } else {
            for (const std::string& sheet : entry.sheets) {
                auto at = std::find(sheets.begin(), sheets.end(), sheet);
                if (at == sheets.end()) return no_such_sheet(first->meta.filename, sheet);
                // The sheet's position in the workbook becomes its index: with sheets Jan, Feb,
                // Mar and the saved list Mar, Jan, the indexes are 2, 0.
                indexes.push_back(static_cast<std::uint64_t>(at - sheets.begin()));
            }
        }
        auto of_workbook = [&key](const PlannedRow& row) { return row.file && normalize_path(row.file->meta.path) == key; };
        std::vector<PlannedRow> rows;
        for (std::uint64_t index : indexes) {
            auto listed = std::find_if(files.begin(), files.end(), [&](const ListedFile& file) {
                return normalize_path(file.meta.path) == key && file.config.sheetIndex == index;
            });
            if (listed != files.end()) rows.push_back({*listed, {}, 0, {}});
            else rows.push_back({std::nullopt, first->meta.path, index, first->meta.filename});
        }
        // The new rows go in where the workbook's first row stands and its other rows are dropped.
        // From a.csv, book sheet 0, b.csv, book sheet 1 and the indexes 2, 0 comes a.csv, book
        // sheet 2, book sheet 0, b.csv. `at` points into `plan`, so `plan` is replaced only after
        // both copies.
        const auto at = std::find_if(plan.begin(), plan.end(), of_workbook);
        std::vector<PlannedRow> next;
        std::copy_if(plan.begin(), at, std::back_inserter(next), [&](const PlannedRow& row) { return !of_workbook(row); });
        next.insert(next.end(), rows.begin(), rows.end());
        std::copy_if(at, plan.end(), std::back_inserter(next), [&](const PlannedRow& row) { return !of_workbook(row); });
        plan = std::move(next);
    }
    return std::nullopt;
}

// The row after it was read again with `choice`: the new columns, and exclusions of columns it no
// longer has dropped.
void reprobed(ListedFile& file, const SheetChoice& choice, ParsedFileMeta meta) {
    // Exclusions are compared with the names after the column map. If qty is mapped to Amount, an
    // exclusion of Amount stays, while one of qty goes unless another column ends up with that
    // name.
    std::set<std::string> columns;
    for (const std::string& column : meta.columns) {
        auto it = file.config.columnMap.find(column);
        columns.insert(it == file.config.columnMap.end() ? column : it->second);
    }
    std::erase_if(file.config.excludedColumns, [&](const std::string& column) { return !columns.contains(column); });
    // The configuration takes the values the probe used, so that it agrees with the new columns.
    // The encoding needs no update because the choice was filled from this same file.
    file.config.sheetIndex = choice.sheetIndex;
    file.config.headerRow = choice.headerRow;
    file.config.delimiter = choice.delimiter;
    file.meta = std::move(meta);
}

}  // namespace

// A null pointer stands for an absent member. One malformed entry rejects the whole list, and
// `sheets` is required even when `everySheet` is true.
std::optional<std::vector<PresetWorkbookSheets>> read_preset_workbook_sheets(const Json* value) {
    if (value == nullptr) return std::vector<PresetWorkbookSheets>{};
    if (!value->is_array()) return std::nullopt;
    std::vector<PresetWorkbookSheets> entries;
    for (const Json& item : *value) {
        if (!item.is_object()) return std::nullopt;
        auto filename = item.find("filename");
        auto sheets = item.find("sheets");
        auto every = item.find("everySheet");
        if (filename == item.end() || !filename->is_string() || sheets == item.end() || !sheets->is_array()) {
            return std::nullopt;
        }
        if (every != item.end() && !every->is_boolean()) return std::nullopt;
        PresetWorkbookSheets entry{filename->get<std::string>(), {}, every != item.end() && every->get<bool>()};
        for (const Json& sheet : *sheets) {
            if (!sheet.is_string()) return std::nullopt;
            entry.sheets.push_back(sheet.get<std::string>());
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

PreparedFiles prepare_preset_files(const PresetDocument& doc, std::vector<ListedFile> files, const Probe& probe) {
    std::vector<PlannedRow> plan;
    // The planner may already have changed some rows when it gives a message, so the plan is
    // dropped.
    if (auto message = plan_sheet_rows(doc.workbookSheets, files, plan)) return {{}, std::move(message)};
    std::vector<ListedFile> rows;
    for (PlannedRow& row : plan) {
        if (row.file) {
            rows.push_back(std::move(*row.file));
            continue;
        }
        SheetChoice choice;
        choice.sheetIndex = row.sheetIndex;
        auto meta = probe(row.path, choice);
        if (!meta) return {{}, row.filename + ": " + meta.error()};
        // The new row starts from the default configuration, which reads the first sheet, so the
        // index must be set afterwards to match the sheet just probed.
        ListedFile sheet{std::move(*meta), new_file_config(row.path), std::nullopt};
        sheet.config.sheetIndex = row.sheetIndex;
        rows.push_back(std::move(sheet));
    }
    std::vector<ListedFile> ordered = order_files_for_preset(doc, std::move(rows));
    // Targets are positions in `ordered`, so they are worked out after the sorting; among files of
    // one name, the order decides which gets the first entry.
    const auto targets = preset_file_settings_targets(doc.fileSettings, ordered);
    for (std::size_t e = 0; e < doc.fileSettings.size(); ++e) {
        const auto& wanted = doc.fileSettings[e].delimiter;
        if (!targets[e] || !wanted) continue;
        ListedFile& file = ordered[*targets[e]];
        const std::optional<char> delimiter = delimiter_named(*wanted);
        // Skips a second reading when the saved name gives no delimiter, the file is already set
        // to it, or the file is not text.
        if (!delimiter || file.config.delimiter == delimiter || !is_text(file)) continue;
        // Only the delimiter changes; sheet, header row and encoding stay as the file has them.
        const SheetChoice choice{file.config.sheetIndex, file.config.headerRow, file.config.encoding, delimiter};
        auto meta = probe(file.meta.path, choice);
        if (!meta) return {{}, file.meta.filename + ": " + meta.error()};
        reprobed(file, choice, std::move(*meta));
    }
    return {std::move(ordered), std::nullopt};
}

QuickRun prepared_quick_run(const PresetDocument& doc, const std::vector<ListedFile>& files, const PageOptions& options,
                            std::string outputPath, const Probe& probe) {
    PreparedFiles prepared = prepare_preset_files(doc, files, probe);
    if (prepared.message) return {{files, options, std::move(prepared.message)}, {}};
    // Needs the list both before and after the preparation, so it runs before `prepared.files` is
    // moved into quick_run. It refits the options, such as join columns kept by position, to the
    // rows that were added, removed or reordered.
    const PageOptions after = after_files_change(files, prepared.files, options);
    return quick_run(doc, std::move(prepared.files), after, std::move(outputPath));
}

}  // namespace colvane
