// The XLS workbook: the "Workbook" (BIFF8) or "Book" (BIFF5) stream of a compound file.
//
// The stream opens with the workbook globals (BOF ... EOF): code page, sheet list (BOUNDSHEET,
// with the offset of each sheet's BOF), number formats (FORMAT), cell formats (XF) and the shared
// strings (SST + CONTINUE). Each sheet is a BOF ... EOF substream of cell records.
#include <cerrno>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "parse/os_error.h"
#include "parse/workbook/biff_records.h"
#include "parse/workbook/compound_file.h"
#include "parse/workbook/date_formats.h"
#include "parse/workbook/workbook.h"

namespace colvane {
namespace {

constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kBiff5 = 0x0500;
// Valid column indexes are 0 to 255; add() enforces this for the cells of a sheet.
constexpr std::uint32_t kXlsMaxColumns = 256;

// Maps the error byte of BOOLERR and FORMULA records. An unlisted code gives nothing, which
// add_bool_or_error turns into a failure of the whole read.
std::optional<ErrorKind> biff_error_kind(std::uint8_t code) {
    switch (code) {
        case 0x00: return ErrorKind::Null;
        case 0x07: return ErrorKind::Div0;
        case 0x0F: return ErrorKind::Value;
        case 0x17: return ErrorKind::Ref;
        case 0x1D: return ErrorKind::Name;
        case 0x24: return ErrorKind::Num;
        case 0x2A: return ErrorKind::NA;
        case 0x2B: return ErrorKind::GettingData;
        default: return std::nullopt;
    }
}

// Holds the whole workbook stream in memory. open() parses the globals once and fills the sheet
// list, format classes and shared strings; read_sheet() then only consults them, with its own
// cursor, so sheets can be read in any order and more than once.
class XlsReader final : public WorkbookReader {
public:
    static Result<std::unique_ptr<WorkbookReader>> open(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // errno is taken at once, before a later call can overwrite it.
        if (!in) return fail(os_error_text(errno));
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return fail(os_error_text(errno));
        auto file = CompoundFile::parse(std::move(bytes));
        if (!file) return fail(file.error());
        // An encrypted OOXML workbook is also wrapped in a compound file, with its content in this
        // stream, so it gets a clear message instead of one about a missing workbook stream.
        if (file->has_stream("EncryptedPackage")) return fail("workbook is encrypted");
        auto reader = std::make_unique<XlsReader>();
        // BIFF8 and BIFF5 name the stream differently. "Workbook" wins when the file holds both;
        // the actual version is still taken from the BOF record.
        auto stream = file->has_stream("Workbook") ? file->read_stream("Workbook") : file->read_stream("Book");
        if (!stream) return fail(stream.error());
        // Must come before read_globals, which parses this member. The sheet offsets found there
        // count from its start, so the stream has to stay unchanged afterwards.
        reader->stream_ = std::move(*stream);
        if (auto globals = reader->read_globals(); !globals) return fail(globals.error());
        return std::unique_ptr<WorkbookReader>(std::move(reader));
    }

    const std::vector<std::string>& sheet_names() const override { return names_; }
    WorkbookFormat format() const override { return WorkbookFormat::Xls; }
    std::vector<SharedTextBuffer> stable_buffers() const override { return arena_.blocks(); }

    // Walks the records from the sheet's BOF to the matching EOF and reports each cell as it is
    // met. Cells sent before a failure are not taken back, so the sink may hold part of a sheet
    // when this fails.
    Result<void> read_sheet(std::size_t index, CellSink& sink) override {
        if (index >= offsets_.size()) return fail("no sheet at index " + std::to_string(index));
        // The offset comes from the file. Besides guarding the cursor, this check keeps the
        // subtraction below from wrapping.
        if (offsets_[index] >= stream_.size()) return fail("sheet '" + names_[index] + "' lies outside the workbook stream");
        // MULRK records pack the most cells: six bytes each.
        sink.expect_at_most((stream_.size() - offsets_[index]) / 6);
        BiffCursor cursor(stream_, offsets_[index]);
        auto bof = cursor.next();
        if (!bof) return fail(bof.error());
        if (!*bof || (*bof)->type != biff::kBof) return fail("sheet '" + names_[index] + "' does not start with a BOF record");
        int depth = 1;  // embedded substreams (charts) nest BOF ... EOF
        // A STRING record carries no position, so the row and column of its formula are kept here.
        // Records between the two leave it untouched.
        std::optional<std::pair<std::uint32_t, std::uint32_t>> pending_string;  // formula awaiting STRING
        // One buffer serves every inline text and is overwritten by the next one, which is why
        // cells viewing it are reported with stable = false.
        std::string text;
        while (depth > 0) {
            auto next = cursor.next();
            // The outer result tells of a malformed record, the inner optional of the end of the
            // stream. Both are failures here, because a sheet must close with EOF.
            if (!next) return fail(next.error());
            if (!*next) return fail("sheet '" + names_[index] + "' ends without an EOF record");
            const BiffRecord& record = **next;
            std::string_view d = record.data;
            // Depth goes 1, 2 at an embedded BOF, 1 at its EOF and 0 at the sheet's own EOF, which
            // ends the loop. Cell records met at depth 2 or more belong to the embedded substream
            // and are skipped, or they would land among the sheet's cells.
            if (record.type == biff::kBof) {
                ++depth;
                continue;
            }
            if (record.type == biff::kEof) {
                --depth;
                continue;
            }
            if (depth > 1) continue;

            // Starts as success, so records that report no cell pass the check after the switch.
            Result<void> added;
            switch (record.type) {
                case biff::kNumber: {
                    // Row, column and format index take two bytes each, then the double takes
                    // eight: 14 in all.
                    if (d.size() < 14) return truncated(record);
                    added = add_number(sink, d, read_f64(d, 6));
                    break;
                }
                case biff::kRk: {
                    if (d.size() < 10) return truncated(record);
                    added = add_rk(sink, read_u16(d, 0), read_u16(d, 2), read_u16(d, 4), read_u32(d, 6));
                    break;
                }
                case biff::kMulRk: {
                    // The layout is row, first column, n entries of format index and RK value, and
                    // a closing last column, so the size is 6 + 6n. A 24-byte record holds 3
                    // cells; if its first column is 2 they go to columns 2, 3 and 4. The closing
                    // column is not read: the count comes from the size.
                    if (d.size() < 6 || (d.size() - 6) % 6 != 0) return truncated(record);
                    std::uint16_t row = read_u16(d, 0);
                    std::uint32_t first = read_u16(d, 2);
                    std::size_t count = (d.size() - 6) / 6;
                    for (std::size_t i = 0; i < count && added; ++i) {
                        // Entry i starts at 4 + 6i: for i = 1 the format index is at byte 10 and
                        // the RK value at byte 12.
                        added = add_rk(sink, row, static_cast<std::uint32_t>(first + i), read_u16(d, 4 + 6 * i),
                                       read_u32(d, 6 + 6 * i));
                    }
                    break;
                }
                case biff::kLabelSst: {
                    if (d.size() < 10) return truncated(record);
                    std::uint32_t isst = read_u32(d, 6);
                    // The index comes from the file and must be checked before the lookup. With no
                    // SST record the table is empty and any index fails.
                    if (isst >= strings_.size()) {
                        return fail("shared string index " + std::to_string(isst) + " is out of range");
                    }
                    WorkbookCell cell;
                    cell.kind = CellKind::Text;
                    cell.text = strings_[isst];
                    // Stable, since the text lies in the arena that stable_buffers() hands out.
                    added = add(sink, read_u16(d, 0), read_u16(d, 2), cell, true);
                    break;
                }
                case biff::kLabel:
                case biff::kRString: {
                    if (d.size() < 8) return truncated(record);
                    // The string starts after row, column and format index. Its encoding depends
                    // on the version, and in BIFF8 also on the record type, so each case has its
                    // own reader.
                    std::size_t at = 6;
                    auto label = !biff8_                        ? read_biff5_string(d, at, true, code_page_)
                                 : record.type == biff::kLabel ? read_biff8_label(d, at)
                                                               : read_biff8_string(d, at, true);
                    if (!label) return fail(label.error());
                    // The cell's view is set after this assignment; a view taken earlier would
                    // point at the previous content.
                    text = std::move(*label);
                    WorkbookCell cell;
                    cell.kind = CellKind::Text;
                    cell.text = text;
                    added = add(sink, read_u16(d, 0), read_u16(d, 2), cell, false);
                    break;
                }
                case biff::kBoolErr: {
                    if (d.size() < 8) return truncated(record);
                    // Byte 6 is the value and byte 7 tells whether it is an error code or a
                    // boolean.
                    added = add_bool_or_error(sink, read_u16(d, 0), read_u16(d, 2),
                                              static_cast<std::uint8_t>(d[6]), d[7] != 0);
                    break;
                }
                case biff::kFormula: {
                    if (d.size() < 20) return truncated(record);
                    std::uint16_t row = read_u16(d, 0);
                    std::uint16_t column = read_u16(d, 2);
                    // Bytes 6 to 13 hold the result. Their last two being 0xFFFF mark a result
                    // that is not a number; as the top bits of a double they would make a NaN, so
                    // no finite number is mistaken for one. Byte 6 then gives the kind and byte 8
                    // the boolean or error code.
                    if (read_u16(d, 12) != 0xFFFF) {
                        // Works on a FORMULA record because its row, column, format index and
                        // double sit at the same offsets as in NUMBER.
                        added = add_number(sink, d, read_f64(d, 6));
                        break;
                    }
                    switch (static_cast<std::uint8_t>(d[6])) {
                        case 0: pending_string.emplace(row, column); break;  // text follows in STRING
                        case 1: added = add_bool_or_error(sink, row, column, static_cast<std::uint8_t>(d[8]), false); break;
                        case 2: added = add_bool_or_error(sink, row, column, static_cast<std::uint8_t>(d[8]), true); break;
                        // An empty string result has no STRING record after it, so the cell is
                        // reported at once as text with nothing in it.
                        case 3: {
                            WorkbookCell cell;
                            cell.kind = CellKind::Text;
                            added = add(sink, row, column, cell, false);
                            break;
                        }
                        default: break;
                    }
                    break;
                }
                case biff::kString: {
                    // A long result goes on in CONTINUE records.
                    std::vector<std::string_view> segments{d};
                    while (cursor.peek_type() == biff::kContinue) {
                        auto more = cursor.next();
                        if (!more) return fail(more.error());
                        segments.push_back((**more).data);
                    }
                    // A STRING without a waiting formula has no position, so it is dropped along
                    // with its continuations.
                    if (!pending_string) break;
                    Result<std::string> value;
                    if (biff8_) {
                        // In BIFF8 a continued string repeats its option byte at the start of the
                        // next piece, and the character width may change there. The pieces are
                        // therefore passed separately, while BIFF5 pieces can simply be joined.
                        value = read_continued_biff8_string(segments);
                    } else {
                        std::string joined;
                        for (std::string_view segment : segments) joined += segment;
                        std::size_t at = 0;
                        value = read_biff5_string(joined, at, true, code_page_);
                    }
                    if (!value) return fail(value.error());
                    text = std::move(*value);
                    WorkbookCell cell;
                    cell.kind = CellKind::Text;
                    cell.text = text;
                    added = add(sink, pending_string->first, pending_string->second, cell, false);
                    // One formula takes one STRING; without the reset a stray second one would
                    // report the same cell again.
                    pending_string.reset();
                    break;
                }
                default: break;
            }
            if (!added) return added;
        }
        return {};
    }

private:
    static Result<void> truncated(const BiffRecord& record) {
        return fail("record at offset " + std::to_string(record.offset) + " is too short");
    }

    // The common way out for the cells of a sheet. Rows need no check, as they are read from 16
    // bits, but a MULRK can run past the last column: 10 cells from column 250 deliver six and
    // fail at index 256, which the message counts from 1 as column 257.
    Result<void> add(CellSink& sink, std::uint32_t row, std::uint32_t column, const WorkbookCell& cell, bool stable) {
        if (column >= kXlsMaxColumns) {
            return fail("cell at row " + std::to_string(row + 1) + ", column " + std::to_string(column + 1) +
                        " is beyond the sheet's limits");
        }
        return sink.add(row, column, cell, stable);
    }

    // A format index past the table counts as plain, so a cell with a bad index stays a number
    // instead of failing the sheet.
    NumberFormatClass format_class(std::uint16_t xf) const {
        return xf < xf_classes_.size() ? xf_classes_[xf] : NumberFormatClass::Plain;
    }

    // `d` must be the whole record, already checked to reach past the format index at byte 4. A
    // date stays a serial number here; only its kind and the duration flag record the format.
    Result<void> add_number(CellSink& sink, std::string_view d, double value) {
        WorkbookCell cell;
        cell.kind = CellKind::Number;
        cell.number = value;
        NumberFormatClass cls = format_class(read_u16(d, 4));
        if (cls != NumberFormatClass::Plain) {
            cell.kind = CellKind::DateTimeSerial;
            cell.is_duration = cls == NumberFormatClass::Duration;
        }
        return add(sink, read_u16(d, 0), read_u16(d, 2), cell, false);
    }

    // Whole numbers remain integers only under a plain format. An RK value of 45000 gives Integer
    // 45000, but under a date format it becomes DateTimeSerial 45000.0, since serials are held as
    // doubles.
    Result<void> add_rk(CellSink& sink, std::uint32_t row, std::uint32_t column, std::uint16_t xf, std::uint32_t rk) {
        RkValue value = decode_rk(rk);
        WorkbookCell cell;
        NumberFormatClass cls = format_class(xf);
        if (cls != NumberFormatClass::Plain) {
            cell.kind = CellKind::DateTimeSerial;
            cell.is_duration = cls == NumberFormatClass::Duration;
            cell.number = value.is_integer ? static_cast<double>(value.integer) : value.number;
        } else if (value.is_integer) {
            cell.kind = CellKind::Integer;
            cell.integer = value.integer;
        } else {
            cell.kind = CellKind::Number;
            cell.number = value.number;
        }
        return add(sink, row, column, cell, false);
    }

    // The same byte means different things: 7 is Div0 as an error but true as a boolean.
    Result<void> add_bool_or_error(CellSink& sink, std::uint32_t row, std::uint32_t column, std::uint8_t value,
                                   bool is_error) {
        WorkbookCell cell;
        if (is_error) {
            auto kind = biff_error_kind(value);
            if (!kind) return fail("unknown error code " + std::to_string(value));
            cell.kind = CellKind::Error;
            cell.error = *kind;
        } else {
            cell.kind = CellKind::Boolean;
            cell.boolean = value != 0;
        }
        return add(sink, row, column, cell, false);
    }

    // Fills everything read_sheet relies on. The version comes first because it decides how names
    // and format codes are decoded, and the format classes come last because they need both the XF
    // and the FORMAT records.
    Result<void> read_globals() {
        BiffCursor cursor(stream_, 0);
        auto bof = cursor.next();
        if (!bof) return fail(bof.error());
        if (!*bof || (*bof)->type != biff::kBof || (*bof)->data.size() < 4) {
            return fail("workbook stream does not start with a BIFF5 or BIFF8 BOF record");
        }
        std::uint16_t version = read_u16((*bof)->data, 0);
        if (version != kBiff8 && version != kBiff5) return fail("unsupported BIFF version");
        biff8_ = version == kBiff8;

        std::unordered_map<std::uint16_t, NumberFormatClass> custom_formats;
        std::vector<std::uint16_t> xf_formats;
        while (true) {
            auto next = cursor.next();
            if (!next) return fail(next.error());
            if (!*next) return fail("workbook globals end without an EOF record");
            const BiffRecord& record = **next;
            std::string_view d = record.data;
            if (record.type == biff::kEof) break;
            switch (record.type) {
                // The records after FILEPASS are encrypted, so reading on would yield garbage.
                case biff::kFilePass: return fail("workbook is encrypted");
                case biff::kCodePage:
                    // Applies to BIFF5 strings decoded from here on; a record too short to hold a
                    // value leaves the current page in place.
                    if (d.size() >= 2) code_page_ = read_u16(d, 0);
                    break;
                // Holds the BOF offset at byte 0, the type at byte 5 and the name from byte 6. The
                // visibility byte at 4 is not consulted, so hidden sheets are listed too. Name and
                // offset are added together, and skipped modules add neither, which keeps the two
                // lists aligned.
                case biff::kBoundSheet: {
                    if (d.size() < 8) return truncated(record);
                    std::uint8_t sheet_type = static_cast<std::uint8_t>(d[5]);
                    if (sheet_type == 6) break;  // a VBA module, not a sheet
                    std::size_t at = 6;
                    auto name = biff8_ ? read_biff8_string(d, at, false) : read_biff5_string(d, at, false, code_page_);
                    if (!name) return fail(name.error());
                    names_.push_back(std::move(*name));
                    offsets_.push_back(read_u32(d, 0));
                    break;
                }
                case biff::kFormat: {
                    if (d.size() < 3) return truncated(record);
                    std::size_t at = 2;
                    auto code = biff8_ ? read_biff8_string(d, at, true) : read_biff5_string(d, at, false, code_page_);
                    if (!code) return fail(code.error());
                    // If a format id is defined twice, the later code wins.
                    custom_formats[read_u16(d, 0)] = classify_format_code(*code);
                    break;
                }
                case biff::kXf:
                    if (d.size() < 4) return truncated(record);
                    // Cells refer to an XF by its position, so each record is kept in file order,
                    // even when format ids repeat.
                    xf_formats.push_back(read_u16(d, 2));
                    break;
                case biff::kSst: {
                    // A shared string may be split between records, so the table is parsed from
                    // all its pieces together, with their borders kept.
                    std::vector<std::string_view> segments{d};
                    while (cursor.peek_type() == biff::kContinue) {
                        auto more = cursor.next();
                        if (!more) return fail(more.error());
                        segments.push_back((**more).data);
                    }
                    auto strings = read_sst(segments, arena_);
                    if (!strings) return fail(strings.error());
                    strings_ = std::move(*strings);
                    break;
                }
                default: break;
            }
        }
        for (std::uint16_t id : xf_formats) {
            // A FORMAT record in the file takes precedence over the built-in meaning of its id. An
            // XF with id 14 and no such record is classified as built-in format 14.
            auto found = custom_formats.find(id);
            xf_classes_.push_back(found != custom_formats.end() ? found->second : classify_builtin_format(id));
        }
        return {};
    }

    std::string stream_;
    bool biff8_ = true;
    // Used when the globals name no code page.
    std::uint16_t code_page_ = 1252;
    std::vector<std::string> names_;
    // offsets_[i] is the stream position of the BOF of names_[i].
    std::vector<std::uint32_t> offsets_;
    std::vector<NumberFormatClass> xf_classes_;
    TextArena arena_;
    // Views into arena_, which therefore has to live as long as they do.
    std::vector<std::string_view> strings_;
};

}  // namespace

// The prefix is added only here; failures of a later read_sheet on this reader come without it.
Result<std::unique_ptr<WorkbookReader>> open_xls(const std::string& path) {
    auto reader = XlsReader::open(path);
    if (!reader) return fail("Xls error: " + reader.error());
    return reader;
}

}  // namespace colvane
