// Reading outside JSON text with a bound on its nesting.
#include "types/json_text.h"

#include <gtest/gtest.h>

namespace colvane {
namespace {

std::string nested(std::size_t levels, const std::string& inside = "") {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += i % 2 ? "{\"k\":" : "[";
    text += inside.empty() ? "1" : inside;
    for (std::size_t i = levels; i-- > 0;) text += i % 2 ? "}" : "]";
    return text;
}

TEST(JsonNesting, CountsOnlyTheStructureOutsideStrings) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool too_deep;
    };
    const Case cases[] = {
        {nested(3), 3, false},
        {nested(4), 3, true},
        {"[[],[],[]]", 2, false},                            // siblings do not add up
        {R"(["[[[[", "{{{{"])", 1, false},                   // brackets inside strings
        {R"(["a\"[[[[", "\\", [[1]]])", 2, true},            // an escaped quote does not end the string
        {R"(["\\"] [[[)", 3, false},                         // an escaped backslash does: the rest counts
        {R"(["\\"] [[[[)", 3, true},
        {"]]]][[", 2, false},                                // stray closers never go below zero
        {nested(100000), max_json_depth, true},
        {"", 1, false},
    };
    for (const auto& c : cases) {
        auto error = json_nesting_error(c.text, c.limit);
        EXPECT_EQ(error.has_value(), c.too_deep) << c.text.substr(0, 40);
        if (error) {
            EXPECT_EQ(*error, "nested more than " + std::to_string(c.limit) + " levels deep");
        }
    }
}

TEST(ParseJson, ParsesWithinTheLimitAndRefusesBeyondIt) {
    auto ok = parse_json(nested(max_json_depth));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->dump().size(), nested(max_json_depth).size());

    auto deep = parse_json(nested(50000));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error(), "nested more than 128 levels deep");

    auto broken = parse_json("{\"a\": ");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("[json.exception.parse_error")) << broken.error();
}

}  // namespace
}  // namespace colvane
