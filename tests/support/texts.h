// Test support: Persian texts compared without the zero-width non-joiner (U+200C), which copies of
// the program's texts may have lost; tests remove it from both sides. And a text that is hard to
// write as JSON, for the tests of written JSON.
#pragma once

#include <string>

namespace varqesh::testing {

inline std::string without_zwnj(std::string s) {
  const std::string zwnj = "\u200c";
  for (size_t at; (at = s.find(zwnj)) != std::string::npos;) s.erase(at, zwnj.size());
  return s;
}

// Every control character, both quotes, a backslash, DEL, Persian with its joiner, a character
// beyond the basic plane, and the two line separators the JSON library leaves as they are.
inline const std::string kAwkward = [] {
  std::string s;
  for (int c = 1; c < 0x20; ++c) s += static_cast<char>(c);
  return s + "\"'\\/\x7f" + "سلام\u200cعلیکم 😀 \u2028\u2029";
}();

}  // namespace varqesh::testing
