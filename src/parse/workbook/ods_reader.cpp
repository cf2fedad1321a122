// The ODS workbook: content.xml of the zip package holds every table. It is read piece by piece
// as it is inflated: once for the table names when the workbook is opened, again for each sheet.
#include "parse/workbook/ods_content.h"
#include "parse/workbook/zip_archive.h"

namespace colvane {
namespace {

class OdsReader final : public WorkbookReader {
public:
    static Result<std::unique_ptr<WorkbookReader>> open(const std::string& path) {
        auto archive = ZipArchive::open(path);
        if (!archive) return fail(archive.error());
        auto reader = std::make_unique<OdsReader>(std::move(*archive));
        auto content = reader->archive_.stream("content.xml");
        if (!content) return fail(content.error());
        reader->content_ = std::make_unique<EntryStream>(std::move(*content));
        auto names = read_ods_table_names(*reader->content_);
        if (!names) return fail(names.error());
        reader->names_ = std::move(*names);
        return std::unique_ptr<WorkbookReader>(std::move(reader));
    }

    explicit OdsReader(ZipArchive archive) : archive_(std::move(archive)) {}

    const std::vector<std::string>& sheet_names() const override { return names_; }
    WorkbookFormat format() const override { return WorkbookFormat::Ods; }
    Result<void> read_sheet(std::size_t index, CellSink& sink) override {
        if (index >= names_.size()) return fail("no sheet at index " + std::to_string(index));
        if (auto rewound = content_->rewind(); !rewound) return rewound;
        return read_ods_table(*content_, index, sink);
    }

private:
    ZipArchive archive_;
    std::unique_ptr<EntryStream> content_;  // reads archive_
    std::vector<std::string> names_;
};

}  // namespace

Result<std::unique_ptr<WorkbookReader>> open_ods(const std::string& path) {
    auto reader = OdsReader::open(path);
    if (!reader) return fail("Ods error: " + reader.error());
    return reader;
}

}  // namespace colvane
