#pragma once
// A quicker scan for the large parts of a workbook (sheet XML, shared strings, ODS content),
// feeding the same XmlHandler events as scan_xml.
//
// It follows the XML that spreadsheet programs write: elements with quoted attributes, text with
// the predefined entities, character references and CDATA sections, comments, processing
// instructions, an XML declaration, a byte order mark. Anything else (a document type, a name
// outside ASCII, an encoding other than UTF-8) and anything malformed makes it give up, so that
// the caller scans the document again with expat, which decides and words the failure exactly
// as it always has. The bytes are checked before they are scanned (UTF-8, characters XML allows),
// so a document that gets through here is one that expat would read with the same events.
#include <cstring>
#include <string_view>

#include "parse/workbook/xml_scanner.h"
#include "types/result.h"

namespace colvane {

enum class FastScan : unsigned char {
    Done,         // every event was delivered, or the handler finished early
    Unsupported,  // the handler has seen some events; the document must be scanned again with expat
};

// A failure is the handler's own ("PART: MESSAGE"), met in a document well-formed up to there,
// or the source's own. The source is read piece by piece and scanned as it comes: a construct
// cut at a piece's end waits for the next piece. Unsupported leaves the source part-read (the
// caller rewinds it); otherwise it is read to its end, and damage there outweighs the scan.
Result<FastScan> scan_xml_fast(ByteSource& source, XmlHandler& handler, std::string_view part);
Result<FastScan> scan_xml_fast(std::string_view xml, XmlHandler& handler, std::string_view part);

// Whether every byte sequence is UTF-8 for a character that XML 1.0 allows (tab, line feed,
// carriage return, and everything from the space up, without surrogates, U+FFFE and U+FFFF).
bool is_xml_text(std::string_view bytes);

// The first `c` from `from` up to `end`, or nullptr: the few bytes of a short value or text run
// are looked at in place before a long one is handed to memchr (the call costs more than they do).
inline const char* find_byte(const char* from, const char* end, char c) {
    const char* stop = end - from > 16 ? from + 16 : end;
    for (const char* q = from; q < stop; ++q) {
        if (*q == c) return q;
    }
    if (stop == end) return nullptr;
    return static_cast<const char*>(std::memchr(stop, c, static_cast<std::size_t>(end - stop)));
}

}  // namespace colvane
