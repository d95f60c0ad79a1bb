// The page script, put together from its text (ui/shell/pageScript.js) and the shell's constants, and
// the reading of the messages it sends.
#include "desktop/page_scripts.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "util/error.h"
#include "util/json.h"
#include "util/utf8.h"

namespace varqesh::desktop {

namespace {

// A JavaScript string literal of a C++ text.
std::string js_text(std::string_view text) { return Json(std::string(text)).dump(); }

}  // namespace

// The text of ui/shell/pageScript.js, embedded when the program is built (cmake/20-page.cmake).
extern const std::string_view kPageScriptText;

std::string page_script(BridgeTransport transport) {
  // The constants the script is called with, each from its constant of page_scripts.h.
  Json constants = Json::object();
  constants["transport"] = transport == BridgeTransport::window_message_handler ? "window" : "page_host";
  constants["closeEvent"] = std::string(kCloseRequestedEvent);
  constants["pageOrigin"] = std::string(kPageOrigin);
  constants["handlerName"] = std::string(kBridgeHandlerName);
  constants["heldReplyUrl"] = std::string(kPageOrigin) + std::string(kHeldReplyPath);
  // The file is one function expression; the script is its call.
  return std::string(kPageScriptText) + "(" + constants.dump() + ");\n";
}

std::string with_page_host_script(std::string html) {
  const std::string script = "<script>" + page_script(BridgeTransport::page_host_fetch) + "</script>";
  // The head's start tag, with or without attributes; a document without one gets the script in front.
  std::size_t at = std::string::npos;
  for (std::size_t head = html.find("<head"); head != std::string::npos; head = html.find("<head", head + 5)) {
    const char next = head + 5 < html.size() ? html[head + 5] : '\0';
    if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r') {
      at = html.find('>', head);
      break;
    }
  }
  if (at == std::string::npos) return script + html;
  html.insert(at + 1, script);
  return html;
}

namespace {

// From this many bytes between its quotes or its brackets on, a text, or a list of whole numbers 0
// to 255, is read here instead of by the JSON reader: its lexer keeps each byte of a token twice
// while it reads it (the token as sent, for its error messages, beside the value it builds, both
// grown by doubling), so a long text cost up to four times its size, and it reads a list a number
// at a time through strtoull.
constexpr std::size_t kLongToken = 4096;

// The bytes between the quotes of a text or the brackets of a list.
struct Span {
  std::size_t begin;
  std::size_t end;
};

// A long token the pass over the message found, by its place among the message's texts (keys
// counted) or among its lists, in the order the reader meets them.
struct LongToken {
  enum class Kind { text, byte_list } kind;
  Span span;
  std::size_t ordinal;
  std::size_t count;  // a byte list's numbers
};

// What one pass over a message's bytes tells before it is parsed: whether its arrays and objects
// nest deeper than `limit` (brackets inside texts do not count; a malformed text is counted as far
// as it goes), and otherwise whether it ends inside a text or with its brackets unbalanced, which no
// JSON text does (the parser would refuse it, after copying the text of its last token into its
// message: for a long text cut short, a copy of most of the message); and its long tokens.
enum class Shape { fits, too_deep, unbalanced };

struct Scan {
  Shape shape = Shape::fits;
  std::vector<LongToken> long_tokens;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where the list whose bytes begin at `at` closes, when it holds only whole numbers 0 to 255 as the
// JSON reader reads them (no sign, leading zero, fraction or exponent) with white space between, and
// how many; npos for any other list, which the reader then reads itself.
std::size_t byte_list_end(std::string_view text, std::size_t at, std::size_t& count) {
  const auto skip_blanks = [&] {
    while (at < text.size() && is_blank(text[at])) ++at;
  };
  count = 0;
  skip_blanks();
  if (at < text.size() && text[at] == ']') return at;
  while (true) {
    if (at >= text.size() || !is_digit(text[at])) return std::string_view::npos;
    unsigned value = static_cast<unsigned>(text[at++] - '0');
    for (int more = 0; value != 0 && more < 2 && at < text.size() && is_digit(text[at]); ++more) {
      value = value * 10 + static_cast<unsigned>(text[at++] - '0');
    }
    if (value > 255) return std::string_view::npos;
    ++count;
    skip_blanks();
    // A fourth digit, a digit after a leading zero, a fraction or an exponent ends up here too.
    if (at >= text.size() || (text[at] != ',' && text[at] != ']')) return std::string_view::npos;
    if (text[at] == ']') return at;
    ++at;
    skip_blanks();
  }
}

Scan scan_message(std::string_view text, std::size_t limit) {
  Scan scan;
  std::size_t depth = 0, texts = 0, lists = 0, text_begin = 0;
  bool in_text = false, escaped = false, unbalanced = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_text) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_text = false;
        if (i - text_begin >= kLongToken) {
          scan.long_tokens.push_back({LongToken::Kind::text, {text_begin, i}, texts - 1, 0});
        }
      }
    } else if (c == '"') {
      in_text = true;
      text_begin = i + 1;
      ++texts;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) {
        scan.shape = Shape::too_deep;
        return scan;
      }
      if (c == '[') {
        ++lists;
        std::size_t count = 0;
        const std::size_t close = byte_list_end(text, i + 1, count);
        if (close != std::string_view::npos && close - (i + 1) >= kLongToken) {
          scan.long_tokens.push_back({LongToken::Kind::byte_list, {i + 1, close}, lists - 1, count});
          i = close - 1;  // its closing bracket is counted next
        }
      }
    } else if (c == ']' || c == '}') {
      if (depth > 0) {
        --depth;
      } else {
        unbalanced = true;
      }
    }
  }
  if (unbalanced || in_text || depth > 0) scan.shape = Shape::unbalanced;
  return scan;
}

// The value of the four hex digits at `at`, or -1.
int hex4(std::string_view raw, std::size_t at) {
  if (at + 4 > raw.size()) return -1;
  int value = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const char c = raw[k];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The text whose bytes between its quotes are `raw`, read as the JSON reader reads it, into one
// buffer of its final size at most: false where the reader would refuse it (a control character,
// an unknown escape, a lone surrogate, bytes that are no UTF-8), and the reader then reads it itself.
bool read_long_text(std::string_view raw, std::string& out) {
  out.clear();
  out.reserve(raw.size());
  std::size_t plain = 0;  // where the bytes copied as they stand begin
  std::size_t at = 0;
  while (at < raw.size()) {
    const auto c = static_cast<unsigned char>(raw[at]);
    if (c >= 0x20 && c < 0x80 && c != '\\') {
      ++at;
      continue;
    }
    if (c >= 0x80) {
      const Utf8Scan scan = scan_utf8(raw, at);
      if (!scan.well_formed) return false;
      at += scan.length;
      continue;
    }
    if (c < 0x20 || at + 1 >= raw.size()) return false;
    out.append(raw.data() + plain, at - plain);
    const char e = raw[at + 1];
    at += 2;
    // The one-letter escapes and what they stand for.
    constexpr std::string_view kEscapes = "\"\\/bfnrt";
    constexpr std::string_view kMeant = "\"\\/\b\f\n\r\t";
    if (const std::size_t k = kEscapes.find(e); k != std::string_view::npos) {
      out.push_back(kMeant[k]);
    } else if (e == 'u') {
      const int first = hex4(raw, at);
      if (first < 0) return false;
      at += 4;
      unsigned cp = static_cast<unsigned>(first);
      if (first >= 0xD800 && first <= 0xDBFF) {
        if (at + 1 >= raw.size() || raw[at] != '\\' || raw[at + 1] != 'u') return false;
        const int second = hex4(raw, at + 2);
        if (second < 0xDC00 || second > 0xDFFF) return false;
        at += 6;
        cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<unsigned>(second) - 0xDC00);
      } else if (first >= 0xDC00 && first <= 0xDFFF) {
        return false;
      }
      append_utf8(out, cp);
    } else {
      return false;
    }
    plain = at;
  }
  out.append(raw.data() + plain, raw.size() - plain);
  return true;
}

// The `count` numbers of a list that byte_list_end accepted.
std::vector<std::uint8_t> read_byte_list(std::string_view raw, std::size_t count) {
  std::vector<std::uint8_t> out;
  out.reserve(count);
  unsigned value = 0;
  bool in_number = false;
  for (const char c : raw) {
    if (is_digit(c)) {
      value = value * 10 + static_cast<unsigned>(c - '0');
      in_number = true;
    } else if (in_number) {
      out.push_back(static_cast<std::uint8_t>(value));
      value = 0;
      in_number = false;
    }
  }
  if (in_number) out.push_back(static_cast<std::uint8_t>(value));
  return out;
}

// The long tokens read ahead of the parser, each to be put where the parser meets its place.
struct ReadAhead {
  std::vector<Span> passed_over;                                              // in the message's order
  std::vector<std::pair<std::size_t, std::string>> texts;                     // by their ordinals
  std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> byte_lists;  // by their ordinals
};

ReadAhead read_ahead(std::string_view text, const std::vector<LongToken>& tokens) {
  ReadAhead ahead;
  for (const LongToken& token : tokens) {
    const std::string_view raw = text.substr(token.span.begin, token.span.end - token.span.begin);
    if (token.kind == LongToken::Kind::text) {
      std::string value;
      if (!read_long_text(raw, value)) continue;
      ahead.texts.emplace_back(token.ordinal, std::move(value));
    } else {
      ahead.byte_lists.emplace_back(token.ordinal, read_byte_list(raw, token.count));
    }
    ahead.passed_over.push_back(token.span);
  }
  return ahead;
}

// The message's bytes as the parser is given them: the bytes of each token read ahead are passed
// over, so that the parser meets an empty text ("") or an empty list ([]) in its place. Everything
// around them is the same, and a token read ahead is one the parser would have accepted, so the
// parser accepts and refuses exactly the messages it would have.
class PassingOver {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  PassingOver() = default;
  PassingOver(const char* at, const char* base, const Span* next, const Span* last)
      : at_(at), base_(base), next_(next), last_(last) {
    aim();
  }

  reference operator*() const { return *at_; }
  PassingOver& operator++() {
    if (++at_ == skip_at_) {
      at_ = base_ + next_->end;
      ++next_;
      aim();
    }
    return *this;
  }
  PassingOver operator++(int) {
    PassingOver before = *this;
    ++*this;
    return before;
  }
  bool operator==(const PassingOver& other) const { return at_ == other.at_; }

 private:
  void aim() { skip_at_ = next_ != last_ ? base_ + next_->begin : nullptr; }

  const char* at_ = nullptr;
  const char* base_ = nullptr;
  const Span* next_ = nullptr;
  const Span* last_ = nullptr;
  const char* skip_at_ = nullptr;
};

}  // namespace

namespace {

// Builds a message's value from the JSON reader's events, as the reader's own tree builder does
// (a repeated key keeps its first place and takes its last value), with differences that keep a
// long message lean: every text is moved out of the reader's buffer instead of copied, a long text
// or list read ahead (ReadAhead) is moved into the place where the reader meets it, and a member of
// "args" that the command reads as a list of byte values (`byte_list`) is kept as those bytes, one
// byte an element, rather than one JSON value of 16 bytes an element. A list there that holds
// anything but whole numbers 0 to 255 becomes a plain array again at that element, so its decoding,
// and its failure text, are those of the plain array.
class MessageBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  MessageBuilder(ByteListArgument byte_list, ReadAhead& ahead) : byte_list_(byte_list), ahead_(ahead) {}

  Json& root() { return root_; }
  // The command whose byte lists were kept as bytes; empty when none was.
  const std::string& compacted_for() const { return compacted_for_; }

  bool null() { return place(Json(nullptr)); }
  bool boolean(bool value) { return place(Json(value)); }
  bool number_integer(number_integer_t value) { return place(Json(value)); }
  bool number_unsigned(number_unsigned_t value) {
    if (in_bytes_ && value <= 255) {
      bytes_.push_back(static_cast<std::uint8_t>(value));
      return true;
    }
    return place(Json(value));
  }
  bool number_float(number_float_t value, const string_t&) { return place(Json(value)); }
  bool string(string_t& value) {
    take_long_text(value);
    // The command's name, as far as a name can be registered (longer ones are refused by name).
    if (stack_.size() == 1 && root_key_ == RootKey::cmd) cmd_ = value.size() <= kLongestName ? value : std::string();
    return place(Json(std::move(value)));
  }
  bool binary(binary_t& value) { return place(Json::binary(std::move(value))); }

  bool start_object(std::size_t) {
    const bool args = stack_.size() == 1 && root_key_ == RootKey::args;
    Json* object = place(Json::object());
    if (args) args_ = object;
    stack_.push_back(object);
    return true;
  }
  bool key(string_t& name) {
    take_long_text(name);
    if (stack_.size() == 1) root_key_ = name == "cmd" ? RootKey::cmd : name == "args" ? RootKey::args : RootKey::other;
    // Only a command named before its arguments can say which of them are byte lists.
    if (stack_.back() == args_ && byte_list_ != nullptr && !cmd_.empty()) byte_list_next_ = byte_list_(cmd_, name);
    auto& members = stack_.back()->get_ref<Json::object_t&>();
    const auto found = members.find(name);
    if (found != members.end()) {
      member_ = &found->second;
    } else {
      if (members.size() == members.capacity()) make_room(members);
      members.emplace_back(std::move(name), Json());
      member_ = &members.back().second;
    }
    return true;
  }
  bool end_object() {
    if (stack_.back() == args_) args_ = nullptr;
    stack_.pop_back();
    return true;
  }

  bool start_array(std::size_t) {
    const bool bytes = byte_list_next_ && stack_.back() == args_;
    Json* array = place(Json::array());
    stack_.push_back(array);
    if (bytes) {
      in_bytes_ = true;
      if (compacted_for_.empty()) compacted_for_ = cmd_;
    }
    // A long list of byte values read ahead: the reader meets it as [], and ends it next.
    if (next_list_ < ahead_.byte_lists.size() && ahead_.byte_lists[next_list_].first == lists_seen_) {
      std::vector<std::uint8_t>& values = ahead_.byte_lists[next_list_++].second;
      if (in_bytes_) {
        bytes_ = std::move(values);
      } else {
        auto& elements = array->get_ref<Json::array_t&>();
        elements.reserve(values.size());
        for (const std::uint8_t b : values) elements.emplace_back(static_cast<number_unsigned_t>(b));
        std::vector<std::uint8_t>().swap(values);
      }
    }
    ++lists_seen_;
    return true;
  }
  bool end_array() {
    if (in_bytes_) {
      in_bytes_ = false;
      *stack_.back() = Json::binary(std::move(bytes_));
      bytes_ = {};
    }
    stack_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class RootKey { none, cmd, args, other };
  static constexpr std::size_t kLongestName = 64;

  // A long text read ahead, in place of the empty text the reader met at its place.
  void take_long_text(string_t& value) {
    if (next_text_ < ahead_.texts.size() && ahead_.texts[next_text_].first == texts_seen_) {
      value = std::move(ahead_.texts[next_text_++].second);
    }
    ++texts_seen_;
  }

  // A member's key is const, so a vector of members grown by itself copies each member, its value
  // with it, into the new place (a long text of "args" once more when "load" comes after it). Grown
  // here, each value is moved and only the keys are copied.
  static void make_room(Json::object_t& members) {
    Json::object_t grown;
    grown.reserve(members.capacity() * 2 + 1);
    for (auto& member : members) grown.emplace_back(member.first, std::move(member.second));
    members.swap(grown);
  }

  // Puts a value where the reader stands: the root, the next element of an array, or the member
  // whose key came last. The bytes of a byte list read so far become a plain array first.
  Json* place(Json value) {
    byte_list_next_ = false;
    if (in_bytes_) {
      in_bytes_ = false;
      auto& elements = stack_.back()->get_ref<Json::array_t&>();
      elements.reserve(bytes_.size() + 1);
      for (const std::uint8_t b : bytes_) elements.emplace_back(static_cast<number_unsigned_t>(b));
      bytes_ = {};
    }
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      auto& elements = top.get_ref<Json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  ByteListArgument byte_list_;
  ReadAhead& ahead_;
  std::size_t texts_seen_ = 0;  // the texts and keys the reader has met
  std::size_t lists_seen_ = 0;  // the lists the reader has met
  std::size_t next_text_ = 0;   // the next of ahead_.texts
  std::size_t next_list_ = 0;   // the next of ahead_.byte_lists
  Json root_;
  std::vector<Json*> stack_;  // the open objects and arrays, innermost last
  Json* member_ = nullptr;    // the member of the innermost object whose key came last
  Json* args_ = nullptr;      // the open "args" object of the message
  RootKey root_key_ = RootKey::none;
  std::string cmd_;
  std::string compacted_for_;
  bool byte_list_next_ = false;  // the value to come is a member of "args" read as a byte list
  bool in_bytes_ = false;
  std::vector<std::uint8_t> bytes_;
};

// The byte lists of `args` as the plain arrays they were sent as.
void expand_byte_lists(Json& args) {
  if (!args.is_object()) return;
  for (auto& [key, value] : args.items()) {
    if (!value.is_binary()) continue;
    Json array = Json::array();
    auto& elements = array.get_ref<Json::array_t&>();
    elements.reserve(value.get_binary().size());
    for (const std::uint8_t b : value.get_binary()) elements.emplace_back(static_cast<Json::number_unsigned_t>(b));
    value = std::move(array);
  }
}

}  // namespace

BridgeMessage parse_bridge_message(std::string_view text, ByteListArgument byte_list) {
  if (text.find('\0') != std::string_view::npos) throw AppError("invalid message");
  const Scan scan = scan_message(text, kMaxMessageDepth);
  if (scan.shape == Shape::too_deep) {
    throw AppError("invalid message: nested deeper than " + std::to_string(kMaxMessageDepth) + " levels");
  }
  if (scan.shape == Shape::unbalanced) throw AppError("invalid message");
  ReadAhead ahead = read_ahead(text, scan.long_tokens);
  MessageBuilder builder(byte_list, ahead);
  const Span* spans = ahead.passed_over.data();
  const Span* spans_end = spans + ahead.passed_over.size();
  const PassingOver first(text.data(), text.data(), spans, spans_end);
  const PassingOver last(text.data() + text.size(), text.data(), spans_end, spans_end);
  if (!Json::sax_parse(first, last, &builder, Json::input_format_t::json, true, false)) {
    throw AppError("invalid message");
  }
  Json& message = builder.root();
  if (!message.is_object()) throw AppError("invalid message");
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) throw AppError("invalid message");
  BridgeMessage out;
  out.cmd = std::move(cmd->get_ref<std::string&>());
  if (const auto args = message.find("args"); args != message.end()) {
    out.args = std::move(*args);
  } else {
    out.args = Json::object();
  }
  // A later "cmd" named another command than the one the byte lists were kept for.
  if (!builder.compacted_for().empty() && builder.compacted_for() != out.cmd) expand_byte_lists(out.args);
  if (const auto load = message.find("load"); load != message.end() && load->is_string()) {
    out.load = std::move(load->get_ref<std::string&>());
  }
  return out;
}

std::string emit_event_script(std::string_view event, long long listener_id, const std::string& payload_json) {
  return "window.__VARQESH_BRIDGE__ && window.__VARQESH_BRIDGE__.__deliver(" + js_text(event) + ", " +
         std::to_string(listener_id) + ", " + payload_json + ");";
}

}  // namespace varqesh::desktop
