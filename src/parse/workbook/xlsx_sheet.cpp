/*
 * Reads a worksheet's XML and hands each cell that has a value to a sink, with zero-based row and
 * column. The handler works as a small state machine: a cell's start tag fixes its position, type
 * and style, the text inside it gathers in one buffer, and its end tag converts that buffer by
 * type. Shared strings and number formats must be loaded beforehand, as cells refer to both by
 * index. A quick scan runs first; if it does not support the XML, the sink is restarted and the
 * whole part is read again by the full parser.
 */
#include <charconv>
#include <cstring>

#include "parse/workbook/xlsx_parts.h"
#include "parse/workbook/xml_fast_scan.h"

namespace colvane {
namespace {

// Takes the text only if all of it is one number: " +1.5 " gives 1.5, "1.5x" gives nothing. The
// '+' has to go first because std::from_chars does not accept it.
std::optional<double> parse_double(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '+')) text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The reference nearly every writer writes ("B7": capital letters, then digits, within the
// sheet), read in place. Anything else is left to parse_cell_reference, which words failures.
bool plain_cell_reference(const char* text, CellReference& out) {
    const char* q = text;
    std::uint32_t column = 0;
    for (; *q >= 'A' && *q <= 'Z'; ++q) {
        // At most three letters and seven digits get through, so neither sum can overflow 32 bits
        // before the limits are checked below.
        if (q - text == 3) return false;
        column = column * 26 + static_cast<std::uint32_t>(*q - 'A' + 1);
    }
    const char* digits = q;
    std::uint32_t row = 0;
    for (; *q >= '0' && *q <= '9'; ++q) {
        if (q - digits == 7) return false;
        row = row * 10 + static_cast<std::uint32_t>(*q - '0');
    }
    if (*q != '\0' || q == digits || digits == text || column > kXlsxMaxColumns || row == 0 || row > kXlsxMaxRows) {
        return false;
    }
    // References count from 1, the result from 0: "AB12" has column 1 * 26 + 2 = 28 and row 12,
    // stored as 27 and 11.
    out = {row - 1, column - 1, true};
    return true;
}

// What a cell's `t` says its value is.
enum class CellType : unsigned char { Number, Shared, Text, Boolean, Error, Date, Unknown };

CellType cell_type(std::string_view t) {
    if (t == "n") return CellType::Number;
    if (t == "s") return CellType::Shared;
    if (t == "str" || t == "inlineStr") return CellType::Text;
    if (t == "b") return CellType::Boolean;
    if (t == "e") return CellType::Error;
    if (t == "d") return CellType::Date;
    return CellType::Unknown;
}

// <sheetData>
//   <row r="1"><c r="A1" t="s" s="2"><f>...</f><v>0</v></c><c t="inlineStr"><is><t>x</t></is></c></row>
// </sheetData>
// Rows and cells without `r` follow the previous ones.
class SheetHandler final : public XmlHandler {
public:
    SheetHandler(const SharedStrings& strings, const std::vector<NumberFormatClass>& formats, CellSink& sink)
        : strings_(strings), formats_(formats), sink_(sink) {}

    void start(std::string_view name, const char** attributes) override {
        if (name == "c") {
            start_cell(attributes);
        } else if (name == "v" && in_cell_) {
            // An inline-string cell's value is its <is> alone, whatever a <v> beside it says.
            if (inline_seen_) return;
            in_value_ = true;
            has_value_ = true;
        } else if (name == "is" && in_cell_) {
            // Drops what a <v> before the first <is> left behind. Later <is> elements of the same
            // cell add to the text instead of clearing it.
            if (!inline_seen_) value_.clear();
            inline_seen_ = true;
            in_inline_ = true;
            has_value_ = true;
        } else if (name == "rPh") {
            ++phonetic_depth_;
        } else if (name == "t" && in_inline_ && phonetic_depth_ == 0) {
            in_value_ = true;
        } else if (name == "row") {
            start_row(attributes);
        }
    }

    void end(std::string_view name) override {
        if (name == "c") {
            if (in_cell_) end_cell();
        } else if (name == "v" || name == "t") {
            in_value_ = false;
        } else if (name == "is") {
            in_inline_ = false;
        } else if (name == "rPh") {
            if (phonetic_depth_ > 0) --phonetic_depth_;
        }
    }

    void text(std::string_view data) override {
        // The value may come in several calls, for instance around a CDATA section, so it is
        // complete only at the cell's end tag.
        if (in_value_) value_ += data;
    }

private:
    void start_row(const char** attributes) {
        const char* r = find_attribute(attributes, "r");
        // Read as 64 bits, so that a number such as 5000000000 is still parsed and then refused by
        // the limit check instead of as malformed.
        std::uint64_t row = next_row_;
        if (r) {
            std::string_view text(r);
            row = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), row);
            // Zero must be refused here, or the decrement below would wrap around.
            if (error != std::errc() || end != text.data() + text.size() || row == 0) {
                return stop("invalid row number '" + std::string(text) + "'");
            }
            --row;
        }
        if (row >= kXlsxMaxRows) return stop("row " + std::to_string(row + 1) + " is beyond the sheet's limits");
        row_ = static_cast<std::uint32_t>(row);
        // After r="5", row_ is 4 and next_row_ is 5, so a following row without r becomes the
        // sheet's sixth.
        next_row_ = row + 1;
        next_column_ = 0;
    }

    // Resets all that the previous cell left, then lets the attributes override the defaults: the
    // current row, the next free column, type Number and style 0. The attributes are name and
    // value pointers in turn, ended by a null pointer.
    void start_cell(const char** attributes) {
        in_cell_ = true;
        has_value_ = false;
        inline_seen_ = false;
        value_.clear();
        cell_row_ = row_;
        cell_column_ = next_column_;
        type_ = CellType::Number;
        style_ = 0;
        for (const char** a = attributes; *a != nullptr; a += 2) {
            std::string_view key = local_name(a[0]);
            if (key == "r") {
                CellReference reference;
                if (!plain_cell_reference(a[1], reference)) {
                    auto parsed = parse_cell_reference(a[1]);
                    if (!parsed) return stop(parsed.error());
                    reference = *parsed;
                }
                cell_column_ = reference.column;
                // A reference with letters only, such as "C", keeps the row of the enclosing
                // <row>.
                if (reference.has_row) cell_row_ = reference.row;
            } else if (key == "t") {
                type_ = cell_type(a[1]);
                // Kept for the message in end_cell, since an unknown type is an error only if the
                // cell turns out to have a value.
                if (type_ == CellType::Unknown) unknown_type_ = a[1];
            } else if (key == "s") {
                // Text that does not begin with a digit leaves style_ at 0.
                std::from_chars(a[1], a[1] + std::strlen(a[1]), style_);
            }
        }
        if (cell_column_ >= kXlsxMaxColumns) return stop("a cell lies beyond the sheet's last column");
        // A cell at C1 has column 2, so the next one without r lands in column 3.
        next_column_ = cell_column_ + 1;
    }

    // Converts the gathered text by type and passes the cell on. Cells without a value element add
    // nothing, nor do number and shared string cells whose value is empty.
    void end_cell() {
        in_cell_ = false;
        if (!has_value_) return;
        WorkbookCell cell;
        // True only for text from strings_, which outlives the cell. Text from value_ is
        // overwritten by the next cell, and the sink is told which it gets.
        bool stable = false;
        if (type_ == CellType::Number) {
            if (value_.empty()) return;
            auto number = parse_double(value_);
            if (!number) return stop("invalid number '" + value_ + "'");
            cell.kind = CellKind::Number;
            cell.number = *number;
            // The style is a position in formats_; one past its end counts as plain, so the number
            // is kept as it is.
            if (style_ < formats_.size() && formats_[style_] != NumberFormatClass::Plain) {
                cell.kind = CellKind::DateTimeSerial;
                cell.is_duration = formats_[style_] == NumberFormatClass::Duration;
            }
        } else if (type_ == CellType::Shared) {
            std::uint64_t index = 0;
            auto [end, error] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
            if (value_.empty()) return;
            if (error != std::errc() || end != value_.data() + value_.size()) {
                return stop("invalid shared string index '" + value_ + "'");
            }
            if (index >= strings_.strings.size()) {
                return stop("shared string index " + value_ + " is out of range");
            }
            cell.kind = CellKind::Text;
            cell.text = strings_.strings[index];
            stable = true;
        } else if (type_ == CellType::Text) {
            // Shared strings skip this step because their own handler has already decoded them.
            if (value_.find("_x") != std::string::npos) value_ = decode_ooxml_escapes(value_);
            cell.kind = CellKind::Text;
            cell.text = value_;
        } else if (type_ == CellType::Boolean) {
            cell.kind = CellKind::Boolean;
            if (value_ == "1" || value_ == "true") {
                cell.boolean = true;
            } else if (value_ != "0" && value_ != "false") {
                return stop("invalid boolean '" + value_ + "'");
            }
        } else if (type_ == CellType::Error) {
            if (auto kind = error_kind_from_display(value_)) {
                cell.kind = CellKind::Error;
                cell.error = *kind;
            } else {
                // An error this system has no kind for (newer spreadsheet errors): keep what
                // the sheet shows rather than lose the cell.
                cell.kind = CellKind::Text;
                cell.text = value_;
            }
        } else if (type_ == CellType::Date) {
            cell.kind = CellKind::DateTimeText;
            cell.text = value_;
        } else {
            return stop("unknown cell type '" + unknown_type_ + "'");
        }
        if (auto added = sink_.add(cell_row_, cell_column_, cell, stable); !added) stop(added.error());
    }

    // Held by reference: the caller's strings, formats and sink must outlive the handler.
    const SharedStrings& strings_;
    const std::vector<NumberFormatClass>& formats_;
    CellSink& sink_;

    std::uint32_t row_ = 0;
    std::uint64_t next_row_ = 0;
    std::uint32_t next_column_ = 0;

    bool in_cell_ = false;
    bool in_value_ = false;
    bool in_inline_ = false;
    bool has_value_ = false;
    bool inline_seen_ = false;
    int phonetic_depth_ = 0;
    std::uint32_t cell_row_ = 0;
    std::uint32_t cell_column_ = 0;
    std::uint32_t style_ = 0;
    CellType type_ = CellType::Number;
    std::string unknown_type_;  // the `t` of a cell of type Unknown
    std::string value_;
};

}  // namespace

// The general form behind plain_cell_reference: it also takes lower-case letters and a column
// without a row, and it says what is wrong with a bad reference.
Result<CellReference> parse_cell_reference(std::string_view text) {
    CellReference reference;
    std::size_t i = 0;
    std::uint64_t column = 0;
    while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
        // Setting bit 0x20 turns capitals into lower case, so 'B' and 'b' both count as 2.
        column = column * 26 + static_cast<std::uint64_t>((text[i] | 0x20) - 'a' + 1);
        // Checked after each letter, so a long run of letters fails before column can overflow.
        // The row below is handled likewise.
        if (column > kXlsxMaxColumns) return fail("cell reference '" + std::string(text) + "' is beyond the sheet's limits");
        ++i;
    }
    if (i == 0) return fail("invalid cell reference '" + std::string(text) + "'");
    reference.column = static_cast<std::uint32_t>(column - 1);
    // Only a column: has_row is not set, and start_cell then keeps its current row.
    if (i == text.size()) return reference;
    std::uint64_t row = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return fail("invalid cell reference '" + std::string(text) + "'");
        row = row * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (row > kXlsxMaxRows) return fail("cell reference '" + std::string(text) + "' is beyond the sheet's limits");
    }
    if (row == 0) return fail("invalid cell reference '" + std::string(text) + "'");
    reference.row = static_cast<std::uint32_t>(row - 1);
    reference.has_row = true;
    return reference;
}

Result<void> read_xlsx_sheet(std::string_view xml, const SharedStrings& strings,
                             const std::vector<NumberFormatClass>& formats, CellSink& sink) {
    MemorySource source(xml);
    return read_xlsx_sheet(source, strings, formats, sink);
}

Result<void> read_xlsx_sheet(ByteSource& xml, const SharedStrings& strings,
                             const std::vector<NumberFormatClass>& formats, CellSink& sink) {
    // The shortest cell with a value, <c><v>0</v></c>, takes 15 bytes.
    sink.expect_at_most(xml.size() / 15);
    {
        SheetHandler handler(strings, formats, sink);
        auto fast = scan_xml_fast(xml, handler, "sheet");
        // An error from the quick scan is final; only unsupported XML leads to the second pass.
        if (!fast) return fail(fast.error());
        if (*fast == FastScan::Done) return {};
    }
    // What the quick scan does not follow, expat reads (or refuses) from the start.
    sink.restart();
    if (auto rewound = xml.rewind(); !rewound) return rewound;
    // Starts from a clean state, as the first handler may have stopped in the middle of a row or
    // cell.
    SheetHandler handler(strings, formats, sink);
    return scan_xml(xml, handler, "sheet");
}

}  // namespace colvane
