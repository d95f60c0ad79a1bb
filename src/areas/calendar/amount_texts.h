// The Persian number texts of the financial events: amounts grouped by thousands and ASCII digits
// turned into Persian ones. Only the events' titles and descriptions use them; the page formats
// every other number itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varqesh {

// The amount in decimal with "," (the ASCII comma) between groups of three digits counted from the
// right, "-" right before the first digit of a negative amount, and Persian digits:
// -4567 gives "-۴,۵۶۷". The most negative 64-bit value is written in full.
std::string format_thousands(int64_t value);

// `text` with every ASCII digit replaced by the Persian digit of the same value (U+06F0 to U+06F9);
// every other character, other digits included, is copied unchanged.
std::string to_persian_digits(std::string_view text);

}  // namespace varqesh
