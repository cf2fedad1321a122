// The ODS workbook: content.xml of the zip package holds every table. It is read piece by piece
// as it is inflated: once when the workbook is opened, for the table names and the cells of the
// sheet about to be read (kept until they are asked for), and again for any other sheet.
#include <new>

#include "parse/workbook/ods_content.h"
#include "parse/workbook/sheet_builder.h"
#include "parse/workbook/zip_archive.h"

namespace colvane {
namespace {

class OdsReader final : public WorkbookReader {
public:
    static Result<std::unique_ptr<WorkbookReader>> open(const std::string& path, std::optional<std::size_t> sheet) {
        auto archive = ZipArchive::open(path);
        if (!archive) return fail(archive.error());
        auto reader = std::make_unique<OdsReader>(std::move(*archive));
        auto content = reader->archive_.stream("content.xml");
        if (!content) return fail(content.error());
        reader->content_ = std::make_unique<EntryStream>(std::move(*content));
        if (!sheet) {  // the names alone, by the light scan
            auto names = read_ods_table_names(*reader->content_);
            if (!names) return fail(names.error());
            reader->names_ = std::move(*names);
            return std::unique_ptr<WorkbookReader>(std::move(reader));
        }
        SheetBuilder table;
        auto opening = read_ods_names_and_table(*reader->content_, *sheet, table);
        if (!opening) return fail(opening.error());
        reader->names_ = std::move(opening->names);
        reader->kept_index_ = *sheet;
        if (opening->table_error) {
            reader->kept_ = fail(std::move(*opening->table_error));
        } else if (opening->table_read) {
            try {
                reader->kept_ = table.finish();
            } catch (const std::bad_alloc&) {
                reader->kept_ = fail(std::string(kWorkbookOutOfMemory));
            }
        }
        return std::unique_ptr<WorkbookReader>(std::move(reader));
    }

    explicit OdsReader(ZipArchive archive) : archive_(std::move(archive)) {}

    const std::vector<std::string>& sheet_names() const override { return names_; }
    WorkbookFormat format() const override { return WorkbookFormat::Ods; }
    Result<void> read_sheet(std::size_t index, CellSink& sink) override {
        if (index >= names_.size()) return fail("no sheet at index " + std::to_string(index));
        kept_.reset();  // a sheet read here is never held beside the kept one
        if (auto rewound = content_->rewind(); !rewound) return rewound;
        return read_ods_table(*content_, index, sink);
    }

    std::optional<Result<SheetCells>> take_cells(std::size_t index) override {
        if (index != kept_index_ || !kept_) return std::nullopt;
        std::optional<Result<SheetCells>> kept = std::move(kept_);
        kept_.reset();
        return kept;
    }

private:
    ZipArchive archive_;
    std::unique_ptr<EntryStream> content_;  // reads archive_
    std::vector<std::string> names_;
    std::optional<Result<SheetCells>> kept_;  // from the opening pass, until it is taken
    std::size_t kept_index_ = 0;              // the sheet they are
};

}  // namespace

Result<std::unique_ptr<WorkbookReader>> open_ods(const std::string& path, std::optional<std::size_t> sheet) {
    auto reader = OdsReader::open(path, sheet);
    if (!reader) return fail("Ods error: " + reader.error());
    return reader;
}

}  // namespace colvane
