// JSON text written by hand, byte for byte as the JSON library's compact dump writes the same value.
// The lists that grow without bound are answered this way, row by row from their statement
// (db/json_rows.h), instead of as a tree of values that is then copied and dumped: the tree costs
// more than the rows themselves, and its text once more.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Appends `value` as the library's compact dump writes it (a text that is not valid UTF-8 with
// U+FFFD, as its replacing dump does), but with every object's keys, nested ones included, in
// `order`: with KeyOrder::Ascending, the LAN form of a value written straight from the value, with no
// sorted copy of it in between.
void append_json_tree(std::string& out, const Json& value, KeyOrder order);

// `head`, the text and `tail` as one text. The text's own buffer is reused (the head is moved in
// front of it in place when the buffer has room), so a long answer is not copied on its way out.
std::string wrap_json_text(std::string_view head, JsonText value, std::string_view tail);

// A field's value as its record's to_json writes it: a text, an integer, a flag, and an absent
// optional as null.
inline void append_json_value(std::string& out, const std::string& value) { append_json_string(out, value); }
inline void append_json_value(std::string& out, int64_t value) { append_json_integer(out, value); }
inline void append_json_value(std::string& out, bool value) { out += value ? "true" : "false"; }
template <class T>
void append_json_value(std::string& out, const std::optional<T>& value) {
  if (value)
    append_json_value(out, *value);
  else
    out += "null";
}

// The JSON form of a record built in code, written as text with no JSON value in between: for the
// records of a long answer that is assembled from several statements and cannot be written straight
// from one (db/json_rows.h). A form lists the record's members in the declared order of its to_json,
// which stays the definition of its keys; hold the two equal in a test, as for a statement's form.
//
//   static const JsonRecordForm<InvoiceAllocation> form({
//       json_field<&InvoiceAllocation::document_id>("document_id"),
//       json_field<&InvoiceAllocation::invoice_number>("invoice_number"),
//       {"amount", [](std::string& out, const InvoiceAllocation& a, KeyOrder) { ... }},
//   });
//   form.append(out, allocation, KeyOrder::Ascending);
//
// A member that holds records of its own writes them in the order it is given, so a nested object
// carries its keys sorted on the LAN as the outer one does.
template <class R>
class JsonRecordForm {
 public:
  using Write = void (*)(std::string& out, const R& record, KeyOrder order);
  struct Member {
    const char* key;
    Write write;
  };

  explicit JsonRecordForm(std::vector<Member> declared) {
    declared_ = heads(declared);
    std::stable_sort(declared.begin(), declared.end(),
                     [](const Member& a, const Member& b) { return std::string_view(a.key) < std::string_view(b.key); });
    ascending_ = heads(declared);
  }

  // Appends the record as one JSON object with its keys in `order`.
  void append(std::string& out, const R& record, KeyOrder order) const {
    const std::vector<Head>& members = order == KeyOrder::Declared ? declared_ : ascending_;
    for (const Head& m : members) {
      out += m.head;
      m.write(out, record, order);
    }
    out += members.empty() ? "{}" : "}";
  }

 private:
  struct Head {
    std::string head;  // `{"key":` for the first member, `,"key":` for the others
    Write write;
  };

  static std::vector<Head> heads(const std::vector<Member>& members) {
    std::vector<Head> out;
    for (const Member& m : members) {
      std::string head(out.empty() ? "{" : ",");
      append_json_string(head, m.key);
      head += ':';
      out.push_back({std::move(head), m.write});
    }
    return out;
  }

  std::vector<Head> declared_;
  std::vector<Head> ascending_;
};

namespace json_text_detail {
template <class M>
struct field_of;
template <class R, class T>
struct field_of<T R::*> {
  using record = R;
};
}  // namespace json_text_detail

// A member of a record form that writes one field as append_json_value writes its type.
template <auto Field>
auto json_field(const char* key) {
  using R = typename json_text_detail::field_of<decltype(Field)>::record;
  return typename JsonRecordForm<R>::Member{
      key, [](std::string& out, const R& record, KeyOrder) { append_json_value(out, record.*Field); }};
}

// Appends the records as one JSON array of their forms, in list order.
template <class Records, class R>
void append_json_array(std::string& out, const Records& records, const JsonRecordForm<R>& form, KeyOrder order) {
  out += '[';
  bool first = true;
  for (const auto& record : records) {
    if (!first) out += ',';
    first = false;
    form.append(out, record, order);
  }
  out += ']';
}

}  // namespace varqesh
