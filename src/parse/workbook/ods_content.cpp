#include "parse/workbook/ods_content.h"

#include <emmintrin.h>

#include <array>
#include <charconv>
#include <cstring>
#include <new>

#include "parse/workbook/xml_fast_scan.h"

namespace colvane {
namespace {

constexpr std::string_view kContentPart = "content.xml";

std::uint64_t parse_count(const char* text) {
    if (!text) return 1;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
    if (error == std::errc::result_out_of_range) return UINT64_MAX;
    if (error != std::errc() || value == 0) return 1;
    return value;
}

std::optional<double> parse_double(const char* text) {
    if (!text) return std::nullopt;
    std::string_view view(text);
    while (!view.empty() && (view.front() == ' ' || view.front() == '+')) view.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc() || end != view.data() + view.size() || view.empty()) return std::nullopt;
    return value;
}

// <office:spreadsheet>
//   <table:table table:name="Sheet1">
//     <table:table-row table:number-rows-repeated="2">
//       <table:table-cell office:value-type="float" office:value="1" table:number-columns-repeated="3">
//         <text:p>1</text:p>
//       </table:table-cell>
//       <table:covered-table-cell/>            (inside a merged area: empty)
// Rows may also sit inside table-header-rows, table-row-group and table-rows.
class ContentHandler final : public XmlHandler {
public:
    // Names only, or the cells of table `index` into `sink`.
    ContentHandler(std::size_t index, CellSink* sink) : wanted_(index), sink_(sink) {}
    // Every name, and the cells of table `index` into `sink`: the scan goes on to the end of the
    // document, also when those cells fail (the failure is kept in table_error).
    ContentHandler(CellSink& sink, std::size_t index) : wanted_(index), sink_(&sink), whole_document_(true) {}

    void start(std::string_view name, const char** attributes) override {
        if (name == "table") {
            if (++table_depth_ == 1) {
                const char* table_name = find_attribute(attributes, "name");
                names.push_back(table_name ? table_name : "");
                active_ = sink_ && names.size() - 1 == wanted_;
                row_ = 0;
            }
            return;
        }
        if (!active_ || table_depth_ != 1) return;
        guarded([&] { start_in_table(name, attributes); });
    }

    void end(std::string_view name) override {
        if (name == "table") {
            if (table_depth_-- == 1 && active_) {
                active_ = false;
                // The wanted table is read: the rest of the document is not needed, unless for its names.
                if (!whole_document_) finish_early();
            }
            return;
        }
        if (!active_ || table_depth_ != 1) return;
        guarded([&] { end_in_table(name); });
    }

    void text(std::string_view data) override {
        if (in_cell_ && paragraph_depth_ > 0 && annotation_depth_ == 0 && active_) {
            guarded([&] { row_text_ += data; });
        }
    }

    std::vector<std::string> names;
    // Why the first table's cells could not be read, worded as a read of that table alone words
    // it (whole-document scans only).
    std::optional<std::string> table_error;

private:
    struct PendingCell {
        std::uint64_t column;
        std::uint64_t columns;  // the cell's repeat
        WorkbookCell cell;
        std::size_t text_start;  // of its text in row_text_
        std::size_t text_size;
    };

    // office:value-type, as far as the value goes.
    enum class ValueType : unsigned char { None, Number, Boolean, Date, Time, String, Other };
    static ValueType value_type_of(std::string_view type) {
        if (type.empty()) return ValueType::None;
        if (type == "string") return ValueType::String;
        if (type == "float" || type == "percentage" || type == "currency") return ValueType::Number;
        if (type == "boolean") return ValueType::Boolean;
        if (type == "date") return ValueType::Date;
        if (type == "time") return ValueType::Time;
        return ValueType::Other;
    }

    void start_in_table(std::string_view name, const char** attributes) {
        if (name == "table-row") {
            row_repeat_ = parse_count(find_attribute(attributes, "number-rows-repeated"));
            column_ = 0;
            row_cells_.clear();
            row_text_.clear();
        } else if (name == "table-cell" || name == "covered-table-cell") {
            start_cell(name == "covered-table-cell", attributes);
        } else if (in_cell_ && name == "annotation") {
            ++annotation_depth_;
        } else if (in_cell_ && annotation_depth_ == 0) {
            if (name == "p" || name == "h") {
                if (paragraphs_++ > 0) row_text_ += '\n';
                ++paragraph_depth_;
            } else if (paragraph_depth_ > 0 && name == "s") {
                std::uint64_t count = std::min<std::uint64_t>(parse_count(find_attribute(attributes, "c")), 65536);
                if (count > kOdsMaxRepeatedSpaces - spaces_) {
                    return fail_table("repeated spaces add up to more than " + std::to_string(kOdsMaxRepeatedSpaces) +
                                " bytes");
                }
                spaces_ += count;
                row_text_.append(static_cast<std::size_t>(count), ' ');
            } else if (paragraph_depth_ > 0 && name == "tab") {
                row_text_ += '\t';
            } else if (paragraph_depth_ > 0 && name == "line-break") {
                row_text_ += '\n';
            }
        }
    }

    void end_in_table(std::string_view name) {
        if (name == "table-row") {
            end_row();
        } else if (name == "table-cell" || name == "covered-table-cell") {
            end_cell();
        } else if (in_cell_ && name == "annotation") {
            if (annotation_depth_ > 0) --annotation_depth_;
        } else if (in_cell_ && annotation_depth_ == 0 && (name == "p" || name == "h")) {
            if (paragraph_depth_ > 0) --paragraph_depth_;
        }
    }

    // A scan of the whole document keeps the names coming when the first table's cells fail,
    // running out of memory included (a read of that table alone would end in that failure).
    template <class Step>
    void guarded(Step step) {
        if (!whole_document_) return step();
        try {
            step();
        } catch (const std::bad_alloc&) {
            drop_table(std::string(kWorkbookOutOfMemory));
        }
    }

    void fail_table(std::string error) {
        if (!whole_document_) return stop(std::move(error));
        drop_table(std::string(kContentPart) + ": " + error);  // as scan_xml_fast words a handler's failure
    }

    void drop_table(std::string error) {
        table_error = std::move(error);
        active_ = false;
        in_cell_ = false;
        sink_->restart();
        std::vector<PendingCell>().swap(row_cells_);
        std::string().swap(row_text_);
        std::string().swap(value_text_);
    }

    void start_cell(bool covered, const char** attributes) {
        in_cell_ = !covered;
        cell_text_start_ = row_text_.size();
        paragraphs_ = 0;
        paragraph_depth_ = 0;
        annotation_depth_ = 0;
        // One pass over the attributes; the first of a repeated local name counts for the repeat,
        // the last for the others.
        const char* repeat = nullptr;
        const char* value_type = nullptr;
        const char* calc_type = nullptr;
        const char* value = nullptr;
        const char* date = nullptr;
        const char* time = nullptr;
        const char* boolean = nullptr;
        const char* string_value = nullptr;
        for (const char** a = attributes; *a != nullptr; a += 2) {
            std::string_view key = local_name(a[0]);
            if (key == "number-columns-repeated") {
                if (!repeat) repeat = a[1];
                continue;
            }
            if (covered) continue;
            if (key == "value-type") {
                // office:value-type is the ODF type; LibreOffice adds its own (calcext:) one,
                // which alone marks error cells. (The name is at least as long as its local part.)
                (std::memcmp(a[0], "office:", 7) == 0 ? value_type : calc_type) = a[1];
            } else if (key == "value") {
                value = a[1];
            } else if (key == "date-value") {
                date = a[1];
            } else if (key == "time-value") {
                time = a[1];
            } else if (key == "boolean-value") {
                boolean = a[1];
            } else if (key == "string-value") {
                string_value = a[1];
            }
        }
        cell_repeat_ = parse_count(repeat);
        if (covered) return;
        // The attribute values are only valid during this callback: what the value needs is
        // taken from them now.
        calc_error_ = calc_type && std::strcmp(calc_type, "error") == 0;
        value_type_ = value_type_of(value_type ? value_type : "");
        has_string_value_ = false;
        switch (value_type_) {
            case ValueType::Number:
                number_ = parse_double(value);
                if (!number_) value_text_ = value ? value : "";  // for the failure's message
                break;
            case ValueType::Boolean: {
                const std::string_view b = boolean ? boolean : "";
                boolean_ = b == "true" || b == "1";
                break;
            }
            case ValueType::Date: value_text_ = date ? date : ""; break;
            case ValueType::Time: value_text_ = time ? time : ""; break;
            case ValueType::String:
                has_string_value_ = string_value != nullptr;
                if (has_string_value_) value_text_ = string_value;
                break;
            default: break;
        }
    }

    // The cell's text is what its paragraphs added to row_text_ since it started; a cell whose
    // value is elsewhere puts that there instead.
    std::string_view cell_text() const { return std::string_view(row_text_).substr(cell_text_start_); }
    void replace_cell_text(std::string_view with) {
        row_text_.resize(cell_text_start_);
        row_text_ += with;
    }

    void end_cell() {
        std::uint64_t repeat = cell_repeat_;
        std::uint64_t first = column_;
        column_ = column_ + repeat < column_ ? UINT64_MAX : column_ + repeat;
        if (!in_cell_) return;
        in_cell_ = false;
        WorkbookCell cell;
        bool has_text = false;
        if (calc_error_) {
            if (auto kind = error_kind_from_display(cell_text())) {
                cell.kind = CellKind::Error;
                cell.error = *kind;
            } else {
                cell.kind = CellKind::Text;
                has_text = true;
            }
        } else if (value_type_ == ValueType::Number) {
            if (!number_) return fail_table("invalid number '" + value_text_ + "'");
            cell.kind = CellKind::Number;
            cell.number = *number_;
        } else if (value_type_ == ValueType::Boolean) {
            cell.kind = CellKind::Boolean;
            cell.boolean = boolean_;
        } else if (value_type_ == ValueType::Date) {
            cell.kind = CellKind::DateTimeText;
            replace_cell_text(value_text_);
            has_text = true;
        } else if (value_type_ == ValueType::Time) {
            cell.kind = CellKind::DurationText;
            replace_cell_text(value_text_);
            has_text = true;
        } else if (value_type_ == ValueType::String ||
                   (value_type_ == ValueType::None && paragraphs_ > 0 && !cell_text().empty())) {
            cell.kind = CellKind::Text;
            if (has_string_value_ && paragraphs_ == 0) replace_cell_text(value_text_);
            has_text = true;
        }
        if (!has_text) row_text_.resize(cell_text_start_);  // the paragraphs' text is not the value
        if (cell.kind == CellKind::Empty) return;             // no value
        if (first >= kOdsMaxColumns || repeat > kOdsMaxColumns - first) {
            return fail_table("a cell lies beyond the sheet's last column");
        }
        row_cells_.push_back({first, repeat, cell, cell_text_start_, row_text_.size() - cell_text_start_});
    }

    void end_row() {
        std::uint64_t first = row_;
        std::uint64_t repeat = row_repeat_;
        row_ = row_ + repeat < row_ ? UINT64_MAX : row_ + repeat;
        if (row_cells_.empty()) return;
        if (first >= kOdsMaxRows || repeat > kOdsMaxRows - first) {
            return fail_table("a row lies beyond the sheet's last row");
        }
        // Each cell once, with its repeats: a repeated row costs what one row costs.
        for (PendingCell& pending : row_cells_) {
            WorkbookCell cell = pending.cell;
            cell.text = std::string_view(row_text_).substr(pending.text_start, pending.text_size);
            auto added = sink_->add_repeated(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(pending.column),
                                             static_cast<std::uint32_t>(repeat),
                                             static_cast<std::uint32_t>(pending.columns), cell, false);
            if (!added) return fail_table(added.error());
        }
    }

    std::size_t wanted_;
    CellSink* sink_;
    bool whole_document_ = false;
    int table_depth_ = 0;
    bool active_ = false;

    std::uint64_t row_ = 0;
    std::uint64_t row_repeat_ = 1;
    std::uint64_t column_ = 0;
    std::uint64_t spaces_ = 0;  // repeated spaces of the table so far
    std::vector<PendingCell> row_cells_;
    std::string row_text_;  // the texts of the row's cells, one after another

    bool in_cell_ = false;
    std::uint64_t cell_repeat_ = 1;
    std::size_t cell_text_start_ = 0;
    int paragraphs_ = 0;
    int paragraph_depth_ = 0;
    int annotation_depth_ = 0;
    bool calc_error_ = false;
    ValueType value_type_ = ValueType::None;
    std::optional<double> number_;
    bool boolean_ = false;
    bool has_string_value_ = false;
    std::string value_text_;  // a date's or time's value, a string-value, or a number that is none
};

// Decodes an attribute value as an XML parser would: the five predefined entities, and white
// space (tab, line end) read as spaces. Nothing when it holds anything else (character
// references are left to the full parse).
std::optional<std::string> attribute_value(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '&') {
            static constexpr std::pair<std::string_view, char> kEntities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool known = false;
            for (const auto& [entity, replacement] : kEntities) {
                if (raw.substr(i).starts_with(entity)) {
                    out += replacement;
                    i += entity.size() - 1;
                    known = true;
                    break;
                }
            }
            if (!known) return std::nullopt;
        } else if (c == '<') {
            return std::nullopt;
        } else if (c == '\r') {
            out += ' ';
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else if (c == '\t' || c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string_view local_part(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == ':') return name.substr(i + 1);
    }
    return name;
}

// The bytes that end a tag's or an attribute's name, looked up: every tag's name is read byte by byte.
constexpr auto kNameEnd = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', '\n', '\r', '/', '>'}) table[c] = true;
    return table;
}();
bool name_end(char c) { return kNameEnd[static_cast<unsigned char>(c)]; }

// The first '>' or quote of `xml` from `at`, or its size: sixteen bytes at a time, as the tags
// of a large content.xml are most of its bytes.
std::size_t tag_stop(std::string_view xml, std::size_t at) {
    const __m128i close = _mm_set1_epi8('>');
    const __m128i double_quote = _mm_set1_epi8('"');
    const __m128i single_quote = _mm_set1_epi8('\'');
    while (at + 16 <= xml.size()) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(xml.data() + at));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(x, close),
                                         _mm_or_si128(_mm_cmpeq_epi8(x, double_quote), _mm_cmpeq_epi8(x, single_quote)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        at += 16;
    }
    while (at < xml.size() && xml[at] != '>' && xml[at] != '"' && xml[at] != '\'') ++at;
    return at;
}

// The light scan of the tags for the table names, over a document that may come in pieces: it
// stops at a tag that runs past the end of what it was shown, and goes on from there when shown
// more.
class TableNameScan {
public:
    enum class Step : unsigned char { More, Done, Unsure };

    // Scans `xml` from its start; `last` when nothing follows it. After More, consumed says how
    // much of it is done with.
    Step run(std::string_view xml, bool last) {
        std::size_t at = 0;
        const std::size_t size = xml.size();
        // A tag cut at the end of what is shown waits for more; at the very end it is a fault.
        auto cut = [&](std::size_t tag_start) {
            consumed = tag_start;
            return last ? Step::Unsure : Step::More;
        };
        for (;;) {
            const void* found = at < size ? find_byte(xml.data() + at, xml.data() + size, '<') : nullptr;
            if (found == nullptr) break;
            const std::size_t tag_start = static_cast<std::size_t>(static_cast<const char*>(found) - xml.data());
            at = tag_start + 1;
            if (at >= size) return cut(tag_start);
            if (xml[at] == '?') {  // the declaration or a processing instruction
                const std::size_t end = xml.find("?>", at);
                if (end == std::string_view::npos) return cut(tag_start);
                at = end + 2;
                continue;
            }
            if (xml[at] == '!') return Step::Unsure;  // comment, CDATA or document type
            const bool closing = xml[at] == '/';
            if (closing) ++at;
            std::size_t name_stop = at;
            while (name_stop < size && !name_end(xml[name_stop])) ++name_stop;
            const bool is_table = local_part(xml.substr(at, name_stop - at)) == "table";
            // To the end of the tag; a quoted value may hold '>'.
            std::size_t end = name_stop;
            std::string_view name_value;
            bool has_name = false;
            for (;;) {
                end = tag_stop(xml, end);
                if (end >= size || xml[end] == '>') break;
                const char c = xml[end];
                const char* quote = find_byte(xml.data() + end + 1, xml.data() + size, c);
                if (quote == nullptr) return cut(tag_start);
                const std::size_t close = static_cast<std::size_t>(quote - xml.data());
                if (is_table && !closing && depth_ == 0) {
                    // The attribute's name runs back from the '=' before the quote.
                    std::size_t equals = end;
                    while (equals > name_stop && xml[equals - 1] != '=') --equals;
                    std::size_t key_end = equals > name_stop ? equals - 1 : name_stop;
                    while (key_end > name_stop && (xml[key_end - 1] == ' ' || xml[key_end - 1] == '\t' ||
                                                   xml[key_end - 1] == '\n' || xml[key_end - 1] == '\r')) {
                        --key_end;
                    }
                    std::size_t key_start = key_end;
                    while (key_start > name_stop && !name_end(xml[key_start - 1])) --key_start;
                    if (local_part(xml.substr(key_start, key_end - key_start)) == "name" && !has_name) {
                        name_value = xml.substr(end + 1, close - end - 1);
                        has_name = true;
                    }
                }
                end = close + 1;
            }
            if (end >= size) return cut(tag_start);
            const bool self_closing = !closing && xml[end - 1] == '/';
            at = end + 1;
            if (closing) {
                if (--element_depth_ < 0) return Step::Unsure;
            } else {
                if (element_depth_ == 0 && saw_root_) return Step::Unsure;  // a second root element
                saw_root_ = true;
                if (!self_closing) ++element_depth_;
            }
            if (!is_table) continue;
            if (closing) {
                if (--depth_ < 0) return Step::Unsure;
                continue;
            }
            if (depth_ == 0) {
                auto value = has_name ? attribute_value(name_value) : std::optional<std::string>("");
                if (!value) return Step::Unsure;
                names.push_back(std::move(*value));
            }
            if (!self_closing) ++depth_;
        }
        if (!last) {
            consumed = size;  // text alone: nothing to keep
            return Step::More;
        }
        if (depth_ != 0 || element_depth_ != 0 || !saw_root_) return Step::Unsure;
        return Step::Done;
    }

    std::size_t consumed = 0;
    std::vector<std::string> names;

private:
    int depth_ = 0;
    // Every element's nesting too: a document cut short must not pass for one with fewer tables,
    // so the scan vouches for the names only when the root element closes.
    int element_depth_ = 0;
    bool saw_root_ = false;
};

// The most cells with a value the part can hold: the shortest, <table-cell><p>0</p></table-cell>
// without prefixes, takes 33 bytes (a repeated cell is reported once).
std::uint64_t most_cells(const ByteSource& content_xml) { return content_xml.size() / 33; }

}  // namespace

std::optional<std::vector<std::string>> scan_ods_table_names(std::string_view xml) {
    TableNameScan scan;
    if (scan.run(xml, true) != TableNameScan::Step::Done) return std::nullopt;
    return std::move(scan.names);
}

Result<std::vector<std::string>> read_ods_table_names(ByteSource& content_xml) {
    // Most documents need no full parse for their table names; the sheet read parses what it reads.
    {
        TableNameScan scan;
        PieceBuffer buffer;
        std::size_t consumed = 0;
        for (;;) {
            auto more = buffer.refill(content_xml, consumed);
            if (!more) return fail(more.error());
            const TableNameScan::Step step = scan.run({buffer.data(), buffer.size()}, !*more);
            if (step == TableNameScan::Step::Done) return std::move(scan.names);
            if (step == TableNameScan::Step::Unsure) break;
            consumed = scan.consumed;
        }
    }
    if (auto rewound = content_xml.rewind(); !rewound) return fail(rewound.error());
    ContentHandler handler(SIZE_MAX, nullptr);
    if (auto scanned = scan_xml(content_xml, handler, kContentPart); !scanned) return fail(scanned.error());
    return std::move(handler.names);
}

Result<std::vector<std::string>> read_ods_table_names(std::string_view content_xml) {
    MemorySource source(content_xml);
    return read_ods_table_names(source);
}

Result<OdsOpening> read_ods_names_and_table(ByteSource& content_xml, std::size_t index, CellSink& table) {
    table.expect_at_most(most_cells(content_xml));
    {
        ContentHandler handler(table, index);
        auto fast = scan_xml_fast(content_xml, handler, kContentPart);
        if (!fast) return fail(fast.error());
        if (*fast == FastScan::Done) {
            OdsOpening opening;
            opening.names = std::move(handler.names);
            opening.table_read = index < opening.names.size();
            opening.table_error = std::move(handler.table_error);
            return opening;
        }
    }
    // What the quick scan does not follow is left to the light name scan, or to expat, as the
    // names alone are; the table is then read again when it is wanted.
    table.restart();
    if (auto rewound = content_xml.rewind(); !rewound) return fail(rewound.error());
    auto names = read_ods_table_names(content_xml);
    if (!names) return fail(names.error());
    OdsOpening opening;
    opening.names = std::move(*names);
    return opening;
}

Result<void> read_ods_table(std::string_view content_xml, std::size_t index, CellSink& sink) {
    MemorySource source(content_xml);
    return read_ods_table(source, index, sink);
}

Result<void> read_ods_table(ByteSource& content_xml, std::size_t index, CellSink& sink) {
    sink.expect_at_most(most_cells(content_xml));
    {
        ContentHandler handler(index, &sink);
        auto fast = scan_xml_fast(content_xml, handler, kContentPart);
        if (!fast) return fail(fast.error());
        if (*fast == FastScan::Done) return {};
    }
    // What the quick scan does not follow, expat reads (or refuses) from the start.
    sink.restart();
    if (auto rewound = content_xml.rewind(); !rewound) return rewound;
    ContentHandler handler(index, &sink);
    return scan_xml(content_xml, handler, kContentPart);
}

}  // namespace colvane
