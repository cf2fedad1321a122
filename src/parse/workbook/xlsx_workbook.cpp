/*
 * Lists the workbook's sheets in document order, each with its name and relationship id. Only
 * sheet elements inside the sheets element count, which a flag tracks between start and end tags.
 */
#include "parse/workbook/xlsx_parts.h"
#include "parse/workbook/xml_scanner.h"

namespace colvane {
namespace {

// <sheets><sheet name="..." sheetId="1" state="hidden" r:id="rId1"/></sheets>
class WorkbookHandler final : public XmlHandler {
public:
    void start(std::string_view name, const char** attributes) override {
        if (name == "sheets") in_sheets_ = true;
        if (name != "sheet" || !in_sheets_) return;
        const char* sheet_name = find_attribute(attributes, "name");
        const char* id = find_attribute(attributes, "id");
        // A missing name ends the read with an error, while a missing id is stored as an empty
        // string and left to the caller.
        if (!sheet_name) return stop("a sheet has no name");
        sheets.push_back({sheet_name, id ? id : ""});
    }
    void end(std::string_view name) override {
        if (name == "sheets") in_sheets_ = false;
    }
    std::vector<XlsxSheetEntry> sheets;

private:
    bool in_sheets_ = false;
};

}  // namespace

Result<std::vector<XlsxSheetEntry>> read_workbook_sheets(std::string_view xml) {
    WorkbookHandler handler;
    if (auto scanned = scan_xml(xml, handler, "workbook"); !scanned) return fail(scanned.error());
    return std::move(handler.sheets);
}

}  // namespace colvane
