// JSON text written by hand, byte for byte as the JSON library's compact dump writes the same value.
// The lists that grow without bound are answered this way, row by row from their statement
// (db/record_fields.h), instead of as a tree of values that is then copied and dumped: the tree costs
// more than the rows themselves, and its text once more.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/money.h"

namespace varqesh {

// The order of an object's keys in a written text: the record's declared order (the page's
// channel), or ascending byte order (the LAN channel, whose objects carry their keys sorted).
enum class KeyOrder { Declared, Ascending };

// The key order of the answer being written on this thread. The channel that runs a command's body
// sets it for the body's run (dispatch/command.h), so the code that writes a record or a list
// (db/record_fields.h) never chooses it; anywhere else it is Declared.
KeyOrder answer_key_order();

// Sets the answer key order of this thread for its lifetime, then puts back the one before.
class AnswerKeyOrderScope {
 public:
  explicit AnswerKeyOrderScope(KeyOrder order);
  ~AnswerKeyOrderScope();
  AnswerKeyOrderScope(const AnswerKeyOrderScope&) = delete;
  AnswerKeyOrderScope& operator=(const AnswerKeyOrderScope&) = delete;

 private:
  KeyOrder previous_;
};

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

// Appends `value` as the library's compact dump writes it (a text that is not valid UTF-8 with
// U+FFFD, as its replacing dump does), but with every object's keys, nested ones included, in
// `order`: with KeyOrder::Ascending, the LAN form of a value written straight from the value, with no
// sorted copy of it in between.
void append_json_tree(std::string& out, const Json& value, KeyOrder order);

// `head`, the text and `tail` as one text. The text's own buffer is reused (the head is moved in
// front of it in place when the buffer has room), so a long answer is not copied on its way out.
std::string wrap_json_text(std::string_view head, JsonText value, std::string_view tail);

// An amount in a JSON value is its integer.
inline void to_json(Json& j, Money amount) { j = amount.value(); }

// A field's value as its record's to_json writes it: a text, an integer, a flag, and an absent
// optional as null.
inline void append_json_value(std::string& out, const std::string& value) { append_json_string(out, value); }
inline void append_json_value(std::string& out, int64_t value) { append_json_integer(out, value); }
inline void append_json_value(std::string& out, bool value) { out += value ? "true" : "false"; }
inline void append_json_value(std::string& out, Money value) { append_json_integer(out, value.value()); }
// (An optional of a type without a form here, an unsigned count, has none either: its record's
// table writes it through the value's tree.)
template <class T>
requires requires(std::string& out, const T& v) { append_json_value(out, v); }
void append_json_value(std::string& out, const std::optional<T>& value) {
  if (value)
    append_json_value(out, *value);
  else
    out += "null";
}

}  // namespace varqesh
