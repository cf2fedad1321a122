#pragma once
// Unicode letters and digits, as the Unicode Character Database classifies them.
namespace colvane {

// True when `code_point` has a General Category of letter (Lu, Ll, Lt, Lm, Lo) or number
// (Nd, Nl, No). Independent of the C locale.
bool is_unicode_alphanumeric(char32_t code_point);

}  // namespace colvane
