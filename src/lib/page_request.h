#pragma once
// The merge request the window's page sends, built the same way without the page: for the command
// line, which must write exactly what "Merge & Save" writes for the same files and options.
//
// These functions follow the page's own modules (file list upkeep, merge request) step by step;
// a shared table of cases (tests/fixtures/page_requests.json) is checked against both.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types/export_settings.h"
#include "types/file_config.h"
#include "types/json.h"
#include "types/parsed_file_meta.h"

namespace colvane {

// One row of the page's file list: the probe's record, how the file is read, and the probe's
// failure (a failed file is listed but takes no part in a merge).
struct ListedFile {
    ParsedFileMeta meta;
    FileConfig config;
    std::optional<std::string> error;
};

// How a freshly listed file is read: first sheet, header in the first row, blank rows skipped.
FileConfig new_file_config(std::string path);

// The options of the Merge tab (the page's state apart from the file list).
struct PageOptions {
    std::string direction = "vertical";
    bool keepUnmatched = true;
    std::vector<std::string> selectedUnmatched;
    bool renameDuplicates = false;
    bool skipDuplicateColumns = true;
    bool joinMatchedOnly = false;
    std::vector<std::string> joinColumns;  // one entry per valid file, "" for none
    std::vector<std::string> matchedColumnOrder;
    bool addSourceColumn = false;
    std::string format = "xlsx";
    bool numbersAsNumbers = false;
};

struct MergeRequest {
    std::vector<FileConfig> files;
    ExportSettings settings;
};

// ---- The file list ----

std::vector<const ListedFile*> valid_files(const std::vector<ListedFile>& files);
// A file's columns as its header gives them, a single name holding tabs read as the tab-separated names.
std::vector<std::string> header_columns_of(const ListedFile& file);
// A file's columns as the merge sees them: the header's, renamed by the file's column map.
std::vector<std::string> columns_of(const ListedFile& file);
// Only for matching a preset's file names: trimmed, in lower case.
std::string normalize_file_name(std::string_view name);
// Only for recognising the same file twice: backslashes become slashes, letters lower case.
std::string normalize_path(std::string_view path);
// The text after the last ".", in lower case, is one of the six input formats.
bool is_accepted_input(std::string_view path);

// The options after the file list changed from `before` to `after`: the matched column order is
// trimmed and completed, join columns follow positions, and the output format follows the first
// valid file when that file's format changed.
PageOptions after_files_change(const std::vector<ListedFile>& before, const std::vector<ListedFile>& after,
                               PageOptions options);

// "Merge & Save": one FileConfig per valid file and the settings of the options.
MergeRequest merge_request(const std::vector<ListedFile>& files, const PageOptions& options, std::string outputPath);

// ---- Presets ----

struct PresetFileColumns {
    std::string filename;
    std::vector<std::string> includedColumns;
};

// How a preset reads one file, by the file's name: its column map and its named delimiter.
struct PresetFileSettings {
    std::string filename;
    std::map<std::string, std::string> columnMap;
    std::optional<std::string> delimiter;
};

// The sheets a preset lists of one workbook, by the workbook's name as probed, in list order;
// `everySheet` when they were all it had (a run lists every sheet it has by then).
struct PresetWorkbookSheets {
    std::string filename;
    std::vector<std::string> sheets;
    bool everySheet = false;
};

struct PresetDocument {
    std::string name;
    std::string direction;
    bool keepUnmatched = false;
    bool renameDuplicates = false;
    bool skipDuplicateColumns = false;
    std::string format;
    std::vector<std::string> matchedColumnOrder;
    std::vector<PresetFileColumns> fileColumns;
    std::vector<std::string> joinColumns;
    bool joinMatchedOnly = false;
    std::vector<std::string> fileOrder;
    std::string savedAt;
    bool addSourceColumn = false;
    bool numbersAsNumbers = false;
    // Saved by pages that send a vertical merge's exact columns: its quick run writes what the
    // Merge tab shows after the take-over. Older documents quick-run as they always did.
    bool exactColumns = false;
    // Each file's column map and delimiter; absent in documents saved without either.
    std::vector<PresetFileSettings> fileSettings;
    // The sheets listed of each workbook; absent in documents saved without another sheet.
    std::vector<PresetWorkbookSheets> workbookSheets;
};

// A stored document as the page reads it; nothing for one that lacks a member the page relies on
// or holds one of the wrong kind (the page leaves such a file out of its list).
std::optional<PresetDocument> read_preset_document(const Json& value);

inline constexpr std::string_view kNoValidFiles = "No valid files loaded.";
inline constexpr std::string_view kColumnsDoNotMatch = "Columns do not match";
inline constexpr std::string_view kFilesDoNotMatch = "Selected files do not match saved settings";

// The stored `fileSettings` member: absent gives no entry, a malformed one nothing at all (the
// document is then not read).
std::optional<std::vector<PresetFileSettings>> read_preset_file_settings(const Json& document);
// The files after each entry's column map (its names the file's header has) and delimiter went to
// the first valid file of that name not given one yet.
std::vector<ListedFile> apply_preset_file_settings(const std::vector<PresetFileSettings>& entries,
                                                   std::vector<ListedFile> files);
// For each entry, the index of the file it goes to by that rule (none when no file is left).
std::vector<std::optional<std::size_t>> preset_file_settings_targets(const std::vector<PresetFileSettings>& entries,
                                                                     const std::vector<ListedFile>& files);

std::vector<ListedFile> order_files_for_preset(const PresetDocument& doc, std::vector<ListedFile> files);
std::vector<ListedFile> apply_preset_columns(const PresetDocument& doc, std::vector<ListedFile> files);
// The first reason why the preset does not fit the valid files, or nothing.
std::optional<std::string> check_preset_against_files(const PresetDocument& doc, const std::vector<ListedFile>& files);

// The page after a preset took it over; the state is the one before when `message` is set.
struct TakeOver {
    std::vector<ListedFile> files;
    PageOptions options;
    std::optional<std::string> message;
};
TakeOver take_over(const PresetDocument& doc, std::vector<ListedFile> files, const PageOptions& options);

// The Apply tab's quick run of `doc` (whose format is the one chosen for the run) on the listed
// files and options: the request it sends, or the message that refuses the preset.
struct QuickRun {
    TakeOver taken;
    MergeRequest request;
};
QuickRun quick_run(const PresetDocument& doc, std::vector<ListedFile> files, const PageOptions& options,
                   std::string outputPath);

// ---- JSON, as the page writes these records ----
Json encode_file_config(const FileConfig& config);
Json encode_export_settings(const ExportSettings& settings);
Json encode_merge_request(const MergeRequest& request);

}  // namespace colvane
