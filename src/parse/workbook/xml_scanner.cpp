#include "parse/workbook/xml_scanner.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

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

std::string_view local_name(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

const char* find_attribute(const char** attributes, std::string_view name) {
    for (const char** a = attributes; *a != nullptr; a += 2) {
        if (local_name(a[0]) == name) return a[1];
    }
    return nullptr;
}

void XmlHandler::stop(std::string error) {
    if (error_.empty()) error_ = std::move(error);
    if (parser_) XML_StopParser(static_cast<XML_Parser>(parser_), XML_FALSE);
}

void XmlHandler::finish_early() {
    finished_early_ = true;
    if (parser_) XML_StopParser(static_cast<XML_Parser>(parser_), XML_FALSE);
}

Result<void> scan_xml(std::string_view xml, XmlHandler& handler, std::string_view part) {
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate("UTF-8"));
    if (!parser) return fail("out of memory");
    XML_Parser p = parser.get();
    XML_SetUserData(p, &handler);
    XML_SetElementHandler(p, on_start, on_end);
    XML_SetCharacterDataHandler(p, on_text);
    XML_SetStartDoctypeDeclHandler(p, on_doctype);
    XML_SetEntityDeclHandler(p, on_entity);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    handler.parser_ = p;
    handler.error_.clear();
    handler.finished_early_ = false;

    // Fed in pieces: expat copies what it is given into a buffer of its own, and a small piece
    // keeps that buffer small and warm instead of a second copy of the whole part.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::size_t offset = 0;
    do {
        std::size_t length = std::min(kPiece, xml.size() - offset);
        bool last = offset + length == xml.size();
        XML_Status status = XML_Parse(p, xml.data() + offset, static_cast<int>(length), last);
        offset += length;
        if (status != XML_STATUS_OK) {
            handler.parser_ = nullptr;
            if (!handler.error_.empty()) return fail(std::string(part) + ": " + handler.error_);
            if (handler.finished_early_) return {};
            return fail(std::string(part) + ": " + XML_ErrorString(XML_GetErrorCode(p)) + " at line " +
                        std::to_string(XML_GetCurrentLineNumber(p)));
        }
        if (handler.finished_early_) break;
    } while (offset < xml.size());
    handler.parser_ = nullptr;
    return {};
}

}  // namespace colvane
