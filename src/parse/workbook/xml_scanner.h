#pragma once
// A streaming scan of one XML document with expat, as the XLSX and ODS part readers need it.
//
// Element and attribute names are handed over as their local names (the part after a namespace
// prefix): writers differ in the prefixes they use ("x:c" or "c"). A document type declaration
// is refused outright, so no entity is ever declared, expanded or loaded from outside.
#include <cstddef>
#include <string>
#include <string_view>

#include "types/result.h"

namespace colvane {

// Name without its namespace prefix: "table:table-cell" -> "table-cell". One pass over the
// name, inline: handlers ask it of every attribute of every cell.
inline std::string_view local_name(const char* name) {
    const char* local = name;
    const char* p = name;
    for (; *p != '\0'; ++p) {
        if (*p == ':') local = p + 1;
    }
    return {local, static_cast<std::size_t>(p - local)};
}

// The value of the attribute whose local name is `name`, or nullptr.
const char* find_attribute(const char** attributes, std::string_view name);

class XmlHandler;
class ByteSource;
enum class FastScan : unsigned char;
Result<void> scan_xml(ByteSource& source, XmlHandler& handler, std::string_view part);
Result<FastScan> scan_xml_fast(ByteSource& source, XmlHandler& handler, std::string_view part);

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void start(std::string_view name, const char** attributes) = 0;
    virtual void end(std::string_view name) = 0;
    // Character data; may arrive in several pieces.
    virtual void text(std::string_view) {}

    // Called from a handler: ends the scan with this failure.
    void stop(std::string error);
    // Called from a handler: ends the scan early without a failure.
    void finish_early();

private:
    friend Result<void> scan_xml(ByteSource&, XmlHandler&, std::string_view);
    friend Result<FastScan> scan_xml_fast(ByteSource&, XmlHandler&, std::string_view);
    std::string error_;
    bool finished_early_ = false;
    void* parser_ = nullptr;
};

// Failures: "PART: MESSAGE at line N" for malformed XML, or the handler's own failure; a damaged
// source's own failure before either (the source is always read to its end).
Result<void> scan_xml(std::string_view xml, XmlHandler& handler, std::string_view part);

}  // namespace colvane
