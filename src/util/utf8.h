// The program's one UTF-8 scanner: what stands at a position of a byte string by the rules of
// well-formed UTF-8 (no overlong form, no surrogate, nothing past U+10FFFF), and the replacement of
// what is not well-formed by U+FFFD. Everything that checks, decodes, repairs or describes UTF-8
// (text trimming, database texts, LAN keys, paths from the system, page addresses) reads it here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varqesh {

// What starts at one position.
struct Utf8Scan {
  bool well_formed = false;
  char32_t code_point = 0;  // when well formed
  // Well formed: the character's length. Otherwise the length of the longest start of a well-formed
  // character found there, at least 1: the stretch that one U+FFFD stands for.
  size_t length = 0;
  // Not well formed only because the text ended inside a character that was right so far.
  bool truncated = false;
};

// What starts at s[i]; `i` must be inside `s`.
Utf8Scan scan_utf8(std::string_view s, size_t i);

// How a repair replaces what is not well-formed.
enum class Utf8Replacement {
  EachStretch,  // one U+FFFD for each ill-formed stretch (the length scan_utf8 gives)
  EachByte,     // one U+FFFD for each byte that is not part of a well-formed character
};

// Appends the code point's UTF-8 form; `cp` must be a scalar value (no surrogate, at most U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

// `bytes` as well-formed UTF-8: every well-formed character kept as it is, the rest replaced.
std::string replace_invalid_utf8(std::string_view bytes, Utf8Replacement replacement);

}  // namespace varqesh
