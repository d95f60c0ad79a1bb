#include "areas/calendar/amount_texts.h"

namespace varqesh {

std::string format_thousands(int64_t value) {
  // The magnitude as unsigned, so that the most negative value has one too.
  uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string reversed;
  int digits = 0;
  do {
    if (digits > 0 && digits % 3 == 0) reversed.push_back(',');
    reversed.push_back(static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
    ++digits;
  } while (magnitude != 0);
  if (value < 0) reversed.push_back('-');
  return to_persian_digits(std::string(reversed.rbegin(), reversed.rend()));
}

std::string to_persian_digits(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      // U+06F0 + d is the two bytes 0xDB, 0xB0 + d in UTF-8.
      out.push_back(static_cast<char>(0xDB));
      out.push_back(static_cast<char>(0xB0 + (c - '0')));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace varqesh
