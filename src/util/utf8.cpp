// The UTF-8 scanner. A lead byte fixes the character's length and the range of its second byte
// (which rules out overlong forms, surrogates and values past U+10FFFF); every later byte is a
// continuation byte 80..BF.
#include "util/utf8.h"

namespace varqesh {

Utf8Scan scan_utf8(std::string_view s, size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return {true, lead, 1, false};
  size_t need = 0;
  char32_t cp = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {false, 0, 1, false};
  }
  size_t length = 1;
  for (; length < need; ++length) {
    if (i + length >= s.size()) return {false, 0, length, true};
    const auto b = static_cast<unsigned char>(s[i + length]);
    if (length == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return {false, 0, length, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {true, cp, need, false};
}

std::string replace_invalid_utf8(std::string_view bytes, Utf8Replacement replacement) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const Utf8Scan scan = scan_utf8(bytes, i);
    if (scan.well_formed) {
      out.append(bytes.substr(i, scan.length));
      i += scan.length;
    } else {
      out += "\xEF\xBF\xBD";
      i += replacement == Utf8Replacement::EachStretch ? scan.length : 1;
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace varqesh
