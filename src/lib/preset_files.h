#pragma once
// The sheets a preset lists of each workbook, and the listed files read again before a preset
// takes the list over (prepare_preset_files): the saved sheets each as a row, the text files with
// a saved delimiter split at it, so that the columns the preset is checked against and merges are
// the ones those choices give.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/page_request.h"
#include "types/result.h"

namespace colvane {

// The stored `workbookSheets` member (absent: none; malformed: nothing, and the document is not read).
std::optional<std::vector<PresetWorkbookSheets>> read_preset_workbook_sheets(const Json* value);

// How a listed file is read again: the window's probe_sheet command.
struct SheetChoice {
    std::uint64_t sheetIndex = 0;
    std::uint64_t headerRow = 0;
    TextEncoding encoding = TextEncoding::ByMark;
    std::optional<char> delimiter;
};
using Probe = std::function<Result<ParsedFileMeta>(const std::string& path, const SheetChoice& choice)>;

// The list in the preset's order with each saved workbook's rows replaced by its saved sheets and
// the text files with a saved delimiter read with it; or the first reason it cannot be (a saved
// sheet the workbook lacks, a failed reading).
struct PreparedFiles {
    std::vector<ListedFile> files;
    std::optional<std::string> message;
};
PreparedFiles prepare_preset_files(const PresetDocument& doc, std::vector<ListedFile> files, const Probe& probe);

// The quick run of a preset on the listed files as the window's Apply tab runs it: the files
// prepared, then taken over.
QuickRun prepared_quick_run(const PresetDocument& doc, const std::vector<ListedFile>& files, const PageOptions& options,
                            std::string outputPath, const Probe& probe);

}  // namespace colvane
