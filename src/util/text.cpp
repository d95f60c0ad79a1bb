// Text helpers: UTF-8 checking and trimming by the Unicode White_Space property, over the UTF-8
// scanner of util/utf8.h.
#include "util/text.h"

#include "util/utf8.h"

namespace varqesh {

namespace {

bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const Utf8Scan scan = scan_utf8(s, i);
    if (!scan.well_formed) return false;
    i += scan.length;
  }
  return true;
}

std::string trim_unicode_whitespace(std::string_view s) {
  size_t begin = 0;
  size_t end = s.size();
  // From the front: skip white space characters.
  while (begin < end) {
    const Utf8Scan scan = scan_utf8(s, begin);
    if (!scan.well_formed || !is_white_space(scan.code_point)) break;
    begin += scan.length;
  }
  // From the back: find the start of the last character and test it.
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const Utf8Scan scan = scan_utf8(s, start);
    if (!scan.well_formed || start + scan.length != end || !is_white_space(scan.code_point)) break;
    end = start;
  }
  return std::string(s.substr(begin, end - begin));
}

std::optional<std::string> normalize_optional_text(std::optional<std::string> value) {
  if (!value) return std::nullopt;
  std::string trimmed = trim_unicode_whitespace(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace varqesh
