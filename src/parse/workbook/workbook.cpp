/*
 * Picks the reader for a workbook and turns a sheet into sparse cells or dense rows. The file
 * extension decides the format when it is one of three exact spellings; otherwise the first bytes
 * and the zip entries do. Reading asks the reader for cells it already holds before having it fill
 * a SheetBuilder. Failures inside a reader's sheet arrive bare and get the format prefix here, and
 * running out of memory becomes an ordinary error.
 */
#include "parse/workbook/workbook.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "parse/file_name.h"
#include "parse/os_error.h"
#include "parse/workbook/sheet_builder.h"
#include "parse/workbook/zip_archive.h"

namespace colvane {
namespace {

// The extension exactly as written (no case change); "" when there is none.
std::string_view raw_extension(std::string_view path) {
    // "a.b.ods" gives "ods", while ".xlsx" and "book." both give "": a leading dot starts a name,
    // not an extension.
    auto name = last_path_component(path);
    if (!name) return {};
    std::size_t dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name->substr(dot + 1);
}

// Reached for any other extension, including "XLSX" in capitals, since the match is
// case-sensitive.
Result<std::unique_ptr<WorkbookReader>> open_by_content(const std::string& path, std::optional<std::size_t> sheet) {
    unsigned char head[8] = {};
    std::size_t got = 0;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        got = std::fread(head, 1, sizeof head, file);
        std::fclose(file);
    } else {
        // errno is read right after the failed fopen, before another call can change it.
        return fail(os_error_text(errno));
    }
    static constexpr unsigned char kCompoundFile[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (got == 8 && std::memcmp(head, kCompoundFile, 8) == 0) return open_xls(path);
    if (got >= 4 && head[0] == 'P' && head[1] == 'K') {
        // A zip that does not open, or holds none of these entries, falls through to the general
        // message. The spreadsheet entry under xl/ is tested first, so it decides when both kinds
        // are present.
        if (auto archive = ZipArchive::open(path)) {
            if (archive->contains("xl/workbook.xml")) return open_xlsx(path);
            if (archive->contains("content.xml") || archive->contains("mimetype")) return open_ods(path, sheet);
        }
    }
    return fail("Cannot detect file format");
}

}  // namespace

// By default a reader keeps nothing from opening, which sends read_sheet_cells to read_sheet.
std::optional<Result<SheetCells>> WorkbookReader::take_cells(std::size_t) { return std::nullopt; }

std::string_view error_prefix(WorkbookFormat format) {
    switch (format) {
        case WorkbookFormat::Xlsx: return "Xlsx error: ";
        case WorkbookFormat::Xls: return "Xls error: ";
        case WorkbookFormat::Ods: return "Ods error: ";
    }
    return "";
}

Result<std::unique_ptr<WorkbookReader>> open_workbook(const std::string& path, std::optional<std::size_t> sheet) {
    std::string_view extension = raw_extension(path);
    try {
        if (extension == "xlsx") return open_xlsx(path);
        if (extension == "xls") return open_xls(path);
        if (extension == "ods") return open_ods(path, sheet);
        return open_by_content(path, sheet);
    } catch (const std::bad_alloc&) {
        // A file that asks for more than there is ends in a message, never in an abort.
        std::string_view prefix = extension == "xls" ? error_prefix(WorkbookFormat::Xls)
                                  : extension == "ods" ? error_prefix(WorkbookFormat::Ods)
                                                       : error_prefix(WorkbookFormat::Xlsx);
        return fail(std::string(prefix) + std::string(kWorkbookOutOfMemory));
    }
}

Result<SheetCells> read_sheet_cells(WorkbookReader& reader, std::size_t index) {
    const std::string prefix(error_prefix(reader.format()));
    try {
        // Asked before read_sheet, because a reader may drop its kept cells there. Taking them
        // empties the store, so a second request for the same sheet reads it again. A kept failure
        // is reported like a fresh one.
        if (auto kept = reader.take_cells(index)) {
            if (!*kept) return fail(prefix + kept->error());
            return std::move(**kept);
        }
        SheetBuilder builder;
        if (auto read = reader.read_sheet(index, builder); !read) return fail(prefix + read.error());
        // Stable texts were stored as views into the reader's buffers. These must be added before
        // finish, which copies the list into the result.
        builder.keep_alive(reader.stable_buffers());
        return builder.finish();
    } catch (const std::bad_alloc&) {
        return fail(prefix + std::string(kWorkbookOutOfMemory));
    }
}

Result<Rows> read_sheet_rows(WorkbookReader& reader, std::size_t index) {
    auto cells = read_sheet_cells(reader, index);
    // This error already carries the prefix, so it is passed on as it is; the one from to_rows
    // below does not and gets it there.
    if (!cells) return fail(cells.error());
    try {
        auto rows = cells->to_rows(SheetBuilder::kMaxCells);
        if (!rows) return fail(std::string(error_prefix(reader.format())) + rows.error());
        return rows;
    } catch (const std::bad_alloc&) {
        return fail(std::string(error_prefix(reader.format())) + std::string(kWorkbookOutOfMemory));
    }
}

}  // namespace colvane
