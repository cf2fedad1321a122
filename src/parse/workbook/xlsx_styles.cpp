/*
 * Works out, for each cell format of the styles part, what class of number format it has. The scan
 * gathers custom format codes by id and the format ids of the cell formats; the two are matched
 * only after it ends, so their order in the XML does not matter.
 */
#include <charconv>
#include <unordered_map>

#include "parse/workbook/xlsx_parts.h"
#include "parse/workbook/xml_scanner.h"

namespace colvane {
namespace {

// A missing attribute or one that does not begin with a digit gives 0.
std::uint32_t parse_id(const char* text) {
    std::uint32_t value = 0;
    if (text) std::from_chars(text, text + std::char_traits<char>::length(text), value);
    return value;
}

// <numFmts><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></numFmts>
// <cellXfs><xf numFmtId="164" .../></cellXfs>   (the xf of cellStyleXfs do not count)
class StylesHandler final : public XmlHandler {
public:
    void start(std::string_view name, const char** attributes) override {
        if (name == "numFmt") {
            const char* code = find_attribute(attributes, "formatCode");
            custom_[parse_id(find_attribute(attributes, "numFmtId"))] = classify_format_code(code ? code : "");
        } else if (name == "cellXfs") {
            in_cell_xfs_ = true;
        } else if (name == "xf" && in_cell_xfs_) {
            // Every xf takes a slot, even without an id, because a cell's s="1" means the second
            // entry.
            xf_format_ids.push_back(parse_id(find_attribute(attributes, "numFmtId")));
        }
    }
    void end(std::string_view name) override {
        if (name == "cellXfs") in_cell_xfs_ = false;
    }
    // A custom code wins over the built-in meaning of the same id.
    NumberFormatClass classify(std::uint32_t id) const {
        auto found = custom_.find(id);
        return found != custom_.end() ? found->second : classify_builtin_format(id);
    }
    std::vector<std::uint32_t> xf_format_ids;

private:
    bool in_cell_xfs_ = false;
    std::unordered_map<std::uint32_t, NumberFormatClass> custom_;
};

}  // namespace

Result<std::vector<NumberFormatClass>> read_cell_formats(std::string_view xml) {
    StylesHandler handler;
    if (auto scanned = scan_xml(xml, handler, "styles"); !scanned) return fail(scanned.error());
    std::vector<NumberFormatClass> formats;
    formats.reserve(handler.xf_format_ids.size());
    for (std::uint32_t id : handler.xf_format_ids) formats.push_back(handler.classify(id));
    return formats;
}

}  // namespace colvane
