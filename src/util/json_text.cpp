// Writing JSON text by hand with the library's escapes and number forms.
#include "util/json_text.h"

#include <charconv>
#include <utility>
#include <vector>

#include "util/text.h"

namespace varqesh {

namespace {

// Each thread has its own copy, so answers written at the same time on two threads can use
// different key orders.
thread_local KeyOrder t_answer_key_order = KeyOrder::Declared;

}  // namespace

KeyOrder answer_key_order() { return t_answer_key_order; }

// The initialiser saves the order in force before the body replaces it, so nested scopes unwind
// correctly when destroyed in reverse order. A scope must end on the thread that made it, because
// the destructor writes the current thread's variable.
AnswerKeyOrderScope::AnswerKeyOrderScope(KeyOrder order) : previous_(t_answer_key_order) { t_answer_key_order = order; }

AnswerKeyOrderScope::~AnswerKeyOrderScope() { t_answer_key_order = previous_; }

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;  // start of the bytes not yet appended, all of which need no escape
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The byte is unsigned, so UTF-8 bytes from 0x80 up pass as plain text; as negative chars they
    // would count as control characters.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Plain bytes are copied a run at a time: for a"b, the quote at index 1 flushes a, run becomes
    // 2, and the append after the loop writes b.
    out.append(text.data() + run, i - run);
    run = i + 1;
    out += '\\';
    switch (c) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '\b':
        out += 'b';
        break;
      case '\t':
        out += 't';
        break;
      case '\n':
        out += 'n';
        break;
      case '\f':
        out += 'f';
        break;
      case '\r':
        out += 'r';
        break;
      default:
        out += "u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

namespace {

// A text of a value built in code, which may not be valid UTF-8: written as the library's replacing
// dump writes it.
void append_checked_json_string(std::string& out, const std::string& text) {
  if (is_valid_utf8(text)) {
    append_json_string(out, text);
  } else {
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace

void append_json_tree(std::string& out, const Json& value, KeyOrder order) {
  switch (value.type()) {
    case Json::value_t::null:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      append_json_integer(out, value.get<int64_t>());
      return;
    // Kept apart from the signed case because a value above the int64_t maximum would come out
    // negative there.
    case Json::value_t::number_unsigned: {
      // The longest 64-bit number takes 20 characters, so to_chars cannot run out of room and its
      // error code is not checked.
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, value.get<uint64_t>()).ptr;
      out.append(digits, static_cast<size_t>(end - digits));
      return;
    }
    case Json::value_t::string:
      append_checked_json_string(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ',';
        first = false;
        append_json_tree(out, element, order);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      // Sorting pointers leaves the const value untouched and copies no keys or subtrees.
      std::vector<const Json::object_t::value_type*> members;
      members.reserve(value.size());
      for (const auto& member : value.get_ref<const Json::object_t&>()) members.push_back(&member);
      if (order == KeyOrder::Ascending) {
        std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
      }
      out += '{';
      bool first = true;
      for (const auto* member : members) {
        if (!first) out += ',';
        first = false;
        append_checked_json_string(out, member->first);
        out += ':';
        append_json_tree(out, member->second, order);
      }
      out += '}';
      return;
    }
    default:  // a real, bytes: the library's own form
      out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
  }
}

void append_json_integer(std::string& out, int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

// The library writes 3.0 with its fraction, and NaN or infinity as null.
void append_json_real(std::string& out, double value) { out += Json(value).dump(); }

// Head and tail are added unescaped, so the caller supplies matching JSON pieces: {"a": and }
// around [1] give {"a":[1]}.
std::string wrap_json_text(std::string_view head, JsonText value, std::string_view tail) {
  std::string out = std::move(value.text);
  out.insert(0, head);
  out += tail;
  return out;
}

}  // namespace varqesh
