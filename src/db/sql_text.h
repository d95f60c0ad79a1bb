// A fixed text of the program (a stored status, a method) written into SQL text as a literal, for a
// statement that must hold it word for word: a partial index is used only by a query whose WHERE
// holds the index's own condition, never with the text bound as a parameter.
#pragma once

#include <string>
#include <string_view>

namespace varqesh {

// The text between single quotes, each quote inside doubled.
inline std::string sql_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

}  // namespace varqesh
