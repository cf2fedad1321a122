/*
 * Collects the text of each shared string item, in document order, so that a cell's index can pick
 * its string. The handler joins the text runs of an item, leaves out phonetic ones, decodes
 * escapes and copies the result into the arena that is returned with the list. A quick scan is
 * tried first; when it meets XML it does not support, the source is rewound and a full scan starts
 * over with a new handler.
 */
#include "parse/utf8.h"
#include "parse/workbook/xlsx_parts.h"
#include "parse/workbook/xml_fast_scan.h"

namespace colvane {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// <sst><si><t>plain</t></si><si><r><t>rich </t></r><r><t>runs</t></r><rPh><t>phonetic</t></rPh></si></sst>
class SharedStringsHandler final : public XmlHandler {
public:
    void start(std::string_view name, const char**) override {
        if (name == "si") {
            in_item_ = true;
            current_.clear();
        } else if (name == "rPh") {
            ++phonetic_depth_;
        } else if (name == "t" && in_item_ && phonetic_depth_ == 0) {
            in_text_ = true;
        }
    }
    void end(std::string_view name) override {
        if (name == "t") {
            in_text_ = false;
        } else if (name == "rPh") {
            if (phonetic_depth_ > 0) --phonetic_depth_;
        } else if (name == "si" && in_item_) {
            in_item_ = false;
            std::string_view text = current_;
            std::string decoded;
            if (text.find("_x") != std::string_view::npos) {
                decoded = decode_ooxml_escapes(text);
                text = decoded;
            }
            // Pushed even when empty: cells refer to items by position, so skipping one would
            // shift all later indexes. The copy is needed because current_ is reused for the next
            // item.
            result.strings.push_back(result.arena.copy(text));
        }
    }
    void text(std::string_view data) override {
        // Appends, since one item may deliver its text in several calls, one or more for each run.
        if (in_text_) current_ += data;
    }
    SharedStrings result;

private:
    bool in_item_ = false;
    bool in_text_ = false;
    int phonetic_depth_ = 0;
    std::string current_;
};

}  // namespace

// Replaces each _xHHHH_ by its character. "_x005F_x000D_" becomes "_x000D_": the first seven
// characters give '_', and the scan goes on at the 'x', so the rest is not decoded a second time.
std::string decode_ooxml_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            std::uint32_t code = 0;
            bool hex = true;
            for (std::size_t k = 2; k < 6; ++k) {
                int v = hex_value(text[i + k]);
                if (v < 0) {
                    hex = false;
                    break;
                }
                code = code * 16 + static_cast<std::uint32_t>(v);
            }
            // Surrogate halves cannot stand alone in UTF-8; keep such escapes as written.
            if (hex && !(code >= 0xD800 && code <= 0xDFFF)) {
                append_utf8(out, code);
                // Moves to the closing '_'; the loop's own increment then steps past it.
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

Result<SharedStrings> read_shared_strings(std::string_view xml) {
    MemorySource source(xml);
    return read_shared_strings(source);
}

Result<SharedStrings> read_shared_strings(ByteSource& xml) {
    {
        SharedStringsHandler handler;
        auto fast = scan_xml_fast(xml, handler, "sharedStrings");
        if (!fast) return fail(fast.error());
        if (*fast == FastScan::Done) return std::move(handler.result);
    }
    if (auto rewound = xml.rewind(); !rewound) return fail(rewound.error());
    // A new handler, because the first may already hold strings from before the quick scan gave
    // up.
    SharedStringsHandler handler;
    if (auto scanned = scan_xml(xml, handler, "sharedStrings"); !scanned) return fail(scanned.error());
    return std::move(handler.result);
}

}  // namespace colvane
