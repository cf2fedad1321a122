/*
 * Turns the relationships XML of one package part into a list of ids, types and part paths. Each
 * target is resolved while scanning, against the folder of the source part, so the list holds
 * paths from the package root with no leading slash. Looking up an entry by type is a separate
 * step over the finished list.
 */
#include <vector>

#include "parse/workbook/xlsx_parts.h"
#include "parse/workbook/xml_scanner.h"

namespace colvane {
namespace {

class RelationshipsHandler final : public XmlHandler {
public:
    explicit RelationshipsHandler(std::string_view source) : source_(source) {}
    void start(std::string_view name, const char** attributes) override {
        if (name != "Relationship") return;
        const char* id = find_attribute(attributes, "Id");
        const char* type = find_attribute(attributes, "Type");
        const char* target = find_attribute(attributes, "Target");
        const char* mode = find_attribute(attributes, "TargetMode");
        // An external target names no part of the package, so there is no path to resolve.
        if (!id || !target || (mode && std::string_view(mode) == "External")) return;
        result.push_back({id, type ? type : "", resolve_target(source_, target)});
    }
    void end(std::string_view) override {}
    std::vector<Relationship> result;

private:
    std::string_view source_;
};

}  // namespace

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; a part without a folder, "a.xml", gives
// "_rels/a.xml.rels".
std::string relationships_path(std::string_view part) {
    std::size_t slash = part.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? "" : part.substr(0, slash + 1);
    std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

// From "xl/worksheets/sheet1.xml", the target "../media/a.png" joins to
// "xl/worksheets/../media/a.png" and comes out as "xl/media/a.png". A leading '/' makes the source
// folder irrelevant.
std::string resolve_target(std::string_view source_part, std::string_view target) {
    std::string joined;
    if (!target.empty() && target.front() == '/') {
        joined = target.substr(1);
    } else {
        std::size_t slash = source_part.rfind('/');
        joined = std::string(slash == std::string_view::npos ? "" : source_part.substr(0, slash + 1));
        joined += target;
    }
    // Normalise "." and ".." segments.
    std::vector<std::string_view> segments;
    // The segments are views into joined, which must stay unchanged until out is built.
    std::string_view rest = joined;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            // At the root there is nothing to pop, so a surplus ".." is dropped.
            if (!segments.empty()) segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::string out;
    for (std::string_view segment : segments) {
        if (!out.empty()) out += '/';
        out += segment;
    }
    return out;
}

Result<std::vector<Relationship>> read_relationships(std::string_view xml, std::string_view source_part) {
    RelationshipsHandler handler(source_part);
    if (auto scanned = scan_xml(xml, handler, relationships_path(source_part)); !scanned) {
        return fail(scanned.error());
    }
    return std::move(handler.result);
}

// Gives the first match, or nullptr. The '/' before the suffix must be there: "sheet" does not
// match a type ending in "/worksheet". The pointer is into the caller's vector and lasts only
// while that is alive and unmodified.
const Relationship* find_relationship_of_type(const std::vector<Relationship>& relationships,
                                              std::string_view type_suffix) {
    for (const Relationship& r : relationships) {
        std::string_view type = r.type;
        if (type.size() > type_suffix.size() && type.ends_with(type_suffix) &&
            type[type.size() - type_suffix.size() - 1] == '/') {
            return &r;
        }
    }
    return nullptr;
}

}  // namespace colvane
