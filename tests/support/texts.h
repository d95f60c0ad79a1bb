// Test support: Persian texts compared without the zero-width non-joiner (U+200C), which copies of
// the program's texts may have lost; tests remove it from both sides.
#pragma once

#include <string>

namespace varqesh::testing {

inline std::string without_zwnj(std::string s) {
  const std::string zwnj = "\u200c";
  for (size_t at; (at = s.find(zwnj)) != std::string::npos;) s.erase(at, zwnj.size());
  return s;
}

}  // namespace varqesh::testing
