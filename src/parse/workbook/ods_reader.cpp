// The ODS workbook: content.xml of the zip package holds every table. It is read piece by piece
// as it is inflated: once when the workbook is opened, for the table names and the first table's
// cells (kept until they are asked for), and again for any other sheet.
#include <new>

#include "parse/workbook/ods_content.h"
#include "parse/workbook/sheet_builder.h"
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
        SheetBuilder first_table;
        auto opening = read_ods_names_and_first_table(*reader->content_, first_table);
        if (!opening) return fail(opening.error());
        reader->names_ = std::move(opening->names);
        if (opening->first_table_error) {
            reader->first_table_ = fail(std::move(*opening->first_table_error));
        } else if (opening->first_table_read) {
            try {
                reader->first_table_ = first_table.finish();
            } catch (const std::bad_alloc&) {
                reader->first_table_ = fail(std::string(kWorkbookOutOfMemory));
            }
        }
        return std::unique_ptr<WorkbookReader>(std::move(reader));
    }

    explicit OdsReader(ZipArchive archive) : archive_(std::move(archive)) {}

    const std::vector<std::string>& sheet_names() const override { return names_; }
    WorkbookFormat format() const override { return WorkbookFormat::Ods; }
    Result<void> read_sheet(std::size_t index, CellSink& sink) override {
        if (index >= names_.size()) return fail("no sheet at index " + std::to_string(index));
        first_table_.reset();  // a sheet read here is never held beside the kept one
        if (auto rewound = content_->rewind(); !rewound) return rewound;
        return read_ods_table(*content_, index, sink);
    }

    std::optional<Result<SheetCells>> take_cells(std::size_t index) override {
        if (index != 0 || !first_table_) return std::nullopt;
        std::optional<Result<SheetCells>> kept = std::move(first_table_);
        first_table_.reset();
        return kept;
    }

private:
    ZipArchive archive_;
    std::unique_ptr<EntryStream> content_;  // reads archive_
    std::vector<std::string> names_;
    std::optional<Result<SheetCells>> first_table_;  // from the opening pass, until it is taken
};

}  // namespace

Result<std::unique_ptr<WorkbookReader>> open_ods(const std::string& path) {
    auto reader = OdsReader::open(path);
    if (!reader) return fail("Ods error: " + reader.error());
    return reader;
}

}  // namespace colvane
