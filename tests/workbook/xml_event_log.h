#pragma once
// The XML events a scan gives, as text to compare: every event as one line, character data
// between two tags joined into one line.
#include <string>
#include <string_view>

#include "parse/workbook/xml_fast_scan.h"

namespace colvane {

class EventLog final : public XmlHandler {
public:
    void start(std::string_view name, const char** attributes) override {
        flush();
        log += "<" + std::string(name);
        for (const char** a = attributes; *a != nullptr; a += 2) log += " [" + std::string(a[0]) + "]=[" + a[1] + "]";
        log += "\n";
    }
    void end(std::string_view name) override {
        flush();
        log += "</" + std::string(name) + "\n";
    }
    void text(std::string_view data) override { pending += data; }
    void flush() {
        if (!pending.empty()) log += "text [" + pending + "]\n";
        pending.clear();
    }
    std::string log;
    std::string pending;
};

}  // namespace colvane
