// The XLSX workbook: package relationships -> workbook part -> sheets, shared strings, styles.
#include <optional>

#include "parse/workbook/xlsx_parts.h"
#include "parse/workbook/zip_archive.h"

namespace colvane {
namespace {

// Opening reads only the relationships and the sheet list. Shared strings and styles wait for the
// first read_sheet, so listing the names does not pay for them.
class XlsxReader final : public WorkbookReader {
public:
    static Result<std::unique_ptr<WorkbookReader>> open(const std::string& path) {
        auto archive = ZipArchive::open(path);
        if (!archive) return fail(archive.error());
        auto reader = std::make_unique<XlsxReader>(std::move(*archive));
        if (auto opened = reader->read_structure(); !opened) return fail(opened.error());
        return std::unique_ptr<WorkbookReader>(std::move(reader));
    }

    // Leaves the reader without any sheets; open() has to run read_structure before handing it
    // out.
    explicit XlsxReader(ZipArchive archive) : archive_(std::move(archive)) {}

    const std::vector<std::string>& sheet_names() const override { return names_; }
    WorkbookFormat format() const override { return WorkbookFormat::Xlsx; }
    // Gives nothing until a read has loaded the string table, so ask after read_sheet, not before.
    std::vector<SharedTextBuffer> stable_buffers() const override {
        return strings_ ? strings_->arena.blocks() : std::vector<SharedTextBuffer>{};
    }

    Result<void> read_sheet(std::size_t index, CellSink& sink) override {
        if (index >= parts_.size()) return fail("no sheet at index " + std::to_string(index));
        // A sheet whose relationship was not found is still listed, and fails only when it is
        // read.
        if (parts_[index].empty()) return fail("sheet '" + names_[index] + "' has no part in the package");
        // Must succeed before `*strings_` is used below, as the optional is empty until then.
        if (auto loaded = load_strings_and_styles(); !loaded) return loaded;
        auto xml = archive_.stream(parts_[index]);
        if (!xml) return fail(xml.error());
        return read_xlsx_sheet(*xml, *strings_, formats_, sink);
    }

private:
    Result<void> read_structure() {
        // The workbook part named by the package relationships; xl/workbook.xml by convention.
        workbook_part_ = "xl/workbook.xml";
        if (archive_.contains("_rels/.rels")) {
            auto rels_xml = archive_.read("_rels/.rels");
            if (!rels_xml) return fail(rels_xml.error());
            auto rels = read_relationships(rels_xml->view(), "");
            if (!rels) return fail(rels.error());
            if (const Relationship* office = find_relationship_of_type(*rels, "officeDocument")) {
                // A relationship naming a part that is not in the package is ignored, and the
                // conventional path stays.
                if (archive_.contains(office->target)) workbook_part_ = office->target;
            }
        }
        auto workbook_xml = archive_.read(workbook_part_);
        if (!workbook_xml) return fail(workbook_xml.error());
        auto sheets = read_workbook_sheets(workbook_xml->view());
        if (!sheets) return fail(sheets.error());

        std::vector<Relationship> rels;
        std::string rels_path = relationships_path(workbook_part_);
        if (archive_.contains(rels_path)) {
            auto rels_xml = archive_.read(rels_path);
            if (!rels_xml) return fail(rels_xml.error());
            auto read = read_relationships(rels_xml->view(), workbook_part_);
            if (!read) return fail(read.error());
            rels = std::move(*read);
        }
        // names_ and parts_ grow together, so one index serves both. A relationship id without a
        // match leaves an empty part; if an id occurs twice, the last one wins.
        for (const XlsxSheetEntry& sheet : *sheets) {
            names_.push_back(sheet.name);
            std::string part;
            for (const Relationship& r : rels) {
                if (r.id == sheet.relationship_id) part = r.target;
            }
            parts_.push_back(part);
        }
        if (const Relationship* r = find_relationship_of_type(rels, "sharedStrings")) strings_part_ = r->target;
        if (const Relationship* r = find_relationship_of_type(rels, "styles")) styles_part_ = r->target;
        // The conventional paths are tried only when no relationship names the part. A named part
        // absent from the package does not fall back to them; it is skipped when loading.
        if (strings_part_.empty() && archive_.contains("xl/sharedStrings.xml")) strings_part_ = "xl/sharedStrings.xml";
        if (styles_part_.empty() && archive_.contains("xl/styles.xml")) styles_part_ = "xl/styles.xml";
        return {};
    }

    // Runs its work once per reader, with strings_ doubling as the mark that it is done. A package
    // without a string table still gets an empty one, so later reads return at once.
    Result<void> load_strings_and_styles() {
        if (strings_) return {};
        SharedStrings strings;
        if (!strings_part_.empty() && archive_.contains(strings_part_)) {
            auto xml = archive_.stream(strings_part_);
            if (!xml) return fail(xml.error());
            auto read = read_shared_strings(*xml);
            if (!read) return fail(read.error());
            // The strings are views into the arena of the same object, so the two must move
            // together.
            strings = std::move(*read);
        }
        if (!styles_part_.empty() && archive_.contains(styles_part_)) {
            auto xml = archive_.read(styles_part_);
            if (!xml) return fail(xml.error());
            auto read = read_cell_formats(xml->view());
            if (!read) return fail(read.error());
            formats_ = std::move(*read);
        }
        // Set last: if the strings or styles fail, the mark stays unset and the next read_sheet
        // tries again.
        strings_ = std::move(strings);
        return {};
    }

    ZipArchive archive_;
    std::string workbook_part_;
    std::string strings_part_;
    std::string styles_part_;
    std::vector<std::string> names_;
    std::vector<std::string> parts_;
    // Empty means not loaded yet, which differs from a loaded table that has no strings.
    std::optional<SharedStrings> strings_;
    // Indexed by a cell's format number; it stays empty when the package has no styles part.
    std::vector<NumberFormatClass> formats_;
};

}  // namespace

// Adds the format's prefix to opening failures; the reader's own methods leave it out.
Result<std::unique_ptr<WorkbookReader>> open_xlsx(const std::string& path) {
    auto reader = XlsxReader::open(path);
    if (!reader) return fail("Xlsx error: " + reader.error());
    return reader;
}

}  // namespace colvane
