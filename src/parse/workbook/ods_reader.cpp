// The ODS workbook: content.xml of the zip package holds every table.
#include "parse/workbook/ods_content.h"
#include "parse/workbook/zip_archive.h"

namespace colvane {
namespace {

class OdsReader final : public WorkbookReader {
public:
    static Result<std::unique_ptr<WorkbookReader>> open(const std::string& path) {
        auto archive = ZipArchive::open(path);
        if (!archive) return fail(archive.error());
        auto content = archive->read("content.xml");
        if (!content) return fail(content.error());
        auto names = read_ods_table_names(content->view());
        if (!names) return fail(names.error());
        auto reader = std::make_unique<OdsReader>();
        reader->content_ = std::move(*content);
        reader->names_ = std::move(*names);
        return std::unique_ptr<WorkbookReader>(std::move(reader));
    }

    const std::vector<std::string>& sheet_names() const override { return names_; }
    WorkbookFormat format() const override { return WorkbookFormat::Ods; }
    Result<void> read_sheet(std::size_t index, CellSink& sink) override {
        if (index >= names_.size()) return fail("no sheet at index " + std::to_string(index));
        return read_ods_table(content_.view(), index, sink);
    }

private:
    TextBuffer content_;
    std::vector<std::string> names_;
};

}  // namespace

Result<std::unique_ptr<WorkbookReader>> open_ods(const std::string& path) {
    auto reader = OdsReader::open(path);
    if (!reader) return fail("Ods error: " + reader.error());
    return reader;
}

}  // namespace colvane
