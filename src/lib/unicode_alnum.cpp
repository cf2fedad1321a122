#include "lib/unicode_alnum.h"

#include <algorithm>
#include <iterator>

namespace colvane {

namespace {
struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Regenerate with scripts/gen_unicode_alnum.py.
constexpr CodePointRange alphanumeric_ranges[] = {
#include "lib/unicode_alnum_table.inc"
};
}  // namespace

bool is_unicode_alphanumeric(char32_t code_point) {
    // The first range that does not end before the code point is the only one that can hold it.
    auto it = std::lower_bound(std::begin(alphanumeric_ranges), std::end(alphanumeric_ranges), code_point,
                               [](const CodePointRange& range, char32_t cp) { return range.last < cp; });
    return it != std::end(alphanumeric_ranges) && it->first <= code_point;
}

}  // namespace colvane
