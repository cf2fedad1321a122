#pragma once
// The JSON value that crosses between page and core. Insertion-ordered, so that records such as
// ParsedFileMeta are written with their members in a fixed order.
#include <nlohmann/json.hpp>

namespace colvane {
using Json = nlohmann::ordered_json;
}
