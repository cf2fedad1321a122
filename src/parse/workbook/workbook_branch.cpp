// Placeholder until the workbook readers land: every workbook is refused with a clear message.
#include "parse/workbook/workbook_branch.h"

namespace colvane {

Result<ParsedFileMeta> probe_workbook(std::string_view, std::string_view) {
    return fail("Could not open file: workbook reading is not available in this build");
}

Result<Rows> load_workbook_rows(const FileConfig& config, std::string_view) {
    return fail("Could not open '" + config.path + "': workbook reading is not available in this build");
}

}  // namespace colvane
