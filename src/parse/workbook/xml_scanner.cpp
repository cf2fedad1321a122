/*
 * Runs expat over a document and turns its callbacks into XmlHandler events. The handler travels
 * as expat's user data, so the C callbacks cast that pointer back before calling it. Control also
 * flows the other way: stop and finish_early record an outcome in the handler and halt the parser
 * through parser_, which scan_xml sets for the length of the scan. scan_xml then reads that
 * outcome to tell a handler's failure, an early finish and malformed XML apart.
 */
#include "parse/workbook/xml_scanner.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "parse/workbook/byte_source.h"

namespace colvane {
namespace {

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    static_cast<XmlHandler*>(data)->start(local_name(name), attributes);
}
void on_end(void* data, const XML_Char* name) { static_cast<XmlHandler*>(data)->end(local_name(name)); }
void on_text(void* data, const XML_Char* text, int length) {
    static_cast<XmlHandler*>(data)->text({text, static_cast<std::size_t>(length)});
}
void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<XmlHandler*>(data)->stop("document type declarations are not allowed");
}
void on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
               const XML_Char*, const XML_Char*) {
    static_cast<XmlHandler*>(data)->stop("entity declarations are not allowed");
}

}  // namespace

// Names and values alternate up to a null, hence the step of two. The first match wins: with
// "a:id" before "b:id", asking for "id" gives the value of "a:id".
const char* find_attribute(const char** attributes, std::string_view name) {
    for (const char** a = attributes; *a != nullptr; a += 2) {
        if (local_name(a[0]) == name) return a[1];
    }
    return nullptr;
}

void XmlHandler::stop(std::string error) {
    // The first failure is kept, since expat may still deliver some callbacks after it is stopped.
    if (error_.empty()) error_ = std::move(error);
    if (parser_) XML_StopParser(static_cast<XML_Parser>(parser_), XML_FALSE);
}

void XmlHandler::finish_early() {
    finished_early_ = true;
    if (parser_) XML_StopParser(static_cast<XML_Parser>(parser_), XML_FALSE);
}

Result<void> scan_xml(std::string_view xml, XmlHandler& handler, std::string_view part) {
    MemorySource source(xml);
    return scan_xml(source, handler, part);
}

Result<void> scan_xml(ByteSource& source, XmlHandler& handler, std::string_view part) {
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate("UTF-8"));
    if (!parser) return fail("out of memory");
    XML_Parser p = parser.get();
    XML_SetUserData(p, &handler);
    XML_SetElementHandler(p, on_start, on_end);
    XML_SetCharacterDataHandler(p, on_text);
    XML_SetStartDoctypeDeclHandler(p, on_doctype);
    XML_SetEntityDeclHandler(p, on_entity);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    // Results left by an earlier scan with the same handler are cleared, or they would be taken
    // for this one's.
    handler.parser_ = p;
    handler.error_.clear();
    handler.finished_early_ = false;

    // Fed piece by piece as the part is read: expat keeps what it has not yet parsed itself.
    const std::size_t piece = scan_piece_size();
    std::unique_ptr<char[]> buffer(new char[piece]);
    Result<void> outcome;
    for (;;) {
        auto got = source.read(buffer.get(), piece);
        if (!got) {
            handler.parser_ = nullptr;
            return fail(got.error());
        }
        // An empty read marks the end. The final call then passes no bytes but tells expat the
        // document is complete, which is when an unclosed element is reported.
        const bool last = *got == 0;
        XML_Status status = XML_Parse(p, buffer.get(), static_cast<int>(*got), last);
        // A halt by the handler also returns an error status, so its own error is looked at first,
        // and an early finish leaves the outcome a success.
        if (status != XML_STATUS_OK) {
            if (!handler.error_.empty()) {
                outcome = fail(std::string(part) + ": " + handler.error_);
            } else if (!handler.finished_early_) {
                outcome = fail(std::string(part) + ": " + XML_ErrorString(XML_GetErrorCode(p)) + " at line " +
                               std::to_string(XML_GetCurrentLineNumber(p)));
            }
            break;
        }
        if (handler.finished_early_ || last) break;
    }
    // The parser is freed on return, so the handler must not keep its pointer.
    handler.parser_ = nullptr;
    // Damage further on in the part outweighs what the scan made of the part so far.
    if (auto rest = drain(source); !rest) return fail(rest.error());
    return outcome;
}

}  // namespace colvane
