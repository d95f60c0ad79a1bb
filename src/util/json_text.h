// JSON text written by hand, byte for byte as the JSON library's compact dump writes the same value.
// The lists that grow without bound are answered this way, row by row from their statement
// (db/json_rows.h), instead of as a tree of values that is then copied and dumped: the tree costs
// more than the rows themselves, and its text once more.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/json.h"

namespace varqesh {

// The order of an object's keys in a written text: the record's declared order (the page's
// channel), or ascending byte order (the LAN channel, whose objects carry their keys sorted).
enum class KeyOrder { Declared, Ascending };

// A JSON value already written as compact, valid UTF-8 text. The command channels splice it into
// their replies as it stands (dispatch/dispatcher.h, the LAN server's envelope).
struct JsonText {
  std::string text;
};

// Appends `text` as a JSON string, as the library writes one: `"` and `\` escaped, the control
// characters as \b \t \n \f \r or \u00xx, everything else as it is. `text` must be valid UTF-8
// (the row kit checks every text it reads).
void append_json_string(std::string& out, std::string_view text);

void append_json_integer(std::string& out, int64_t value);

// A number in the library's own form (the shortest text that reads back the same value).
void append_json_real(std::string& out, double value);

// `head`, the text and `tail` as one text. The text's own buffer is reused (the head is moved in
// front of it in place when the buffer has room), so a long answer is not copied on its way out.
std::string wrap_json_text(std::string_view head, JsonText value, std::string_view tail);

// A list of records as one JSON array text of their JSON forms (each one's to_json()), in list
// order: for a long answer that is built in code rather than read from one statement (a statement's
// rows are written straight from the statement, db/json_rows.h).
template <class Records>
JsonText json_array_text(const Records& records) {
  JsonText out;
  out.text.push_back('[');
  bool first = true;
  for (const auto& record : records) {
    if (!first) out.text += ',';
    first = false;
    out.text += record.to_json().dump();
  }
  out.text += ']';
  return out;
}

}  // namespace varqesh
