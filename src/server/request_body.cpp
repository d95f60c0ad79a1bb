// Reading the LAN routes' JSON bodies: the JSON library's own reader driven event by event, so that
// the depth limit, the repeated keys and the end of the first value are ours to decide.
#include "server/request_body.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace varqesh {

namespace {

// The cast to unsigned char matters: tolower is undefined for negative values, which a byte above
// 127 becomes where char is signed.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Copies nothing: the result points into the caller's characters and lives only as long as they
// do. Input of blanks alone comes back empty.
std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Builds the value through the library's own builder, watching the depth and the top-level keys.
class BodySax {
 public:
  using Builder = nlohmann::detail::json_sax_dom_parser<Json>;
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // The false turns off the builder's own exceptions. The listed keys are only viewed, so their
  // storage must outlive the parse.
  BodySax(Json& out, std::span<const std::string_view> listed) : builder_(out, false), listed_(listed) {}

  bool null() { return builder_.null(); }
  bool boolean(bool v) { return builder_.boolean(v); }
  bool number_integer(number_integer_t v) { return builder_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return builder_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) { return builder_.number_float(v, s); }
  bool string(string_t& v) { return builder_.string(v); }
  bool binary(binary_t& v) { return builder_.binary(v); }
  bool start_object(std::size_t n) {
    if (!enter()) return false;
    if (depth_ == 1) top_is_object_ = true;
    return builder_.start_object(n);
  }
  bool end_object() {
    --depth_;
    return builder_.end_object();
  }
  bool start_array(std::size_t n) { return enter() && builder_.start_array(n); }
  bool end_array() {
    --depth_;
    return builder_.end_array();
  }
  bool key(string_t& k) {
    // Only listed keys directly inside the outermost object are remembered. With "username"
    // listed, {"username":"a","username":"b"} inserts the first, fails to insert the second, and
    // the false return ends the parse. The insert stands last so that unlisted keys are never
    // stored; when one of those repeats, the builder keeps the last value.
    if (depth_ == 1 && top_is_object_ &&
        std::find(listed_.begin(), listed_.end(), std::string_view(k)) != listed_.end() && !seen_.insert(k).second) {
      duplicate_ = k;
      return false;
    }
    return builder_.key(k);
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    // The builder is not told of the error, so the value may be left half built; parse_json_body
    // drops it on every failure.
    return false;
  }

  bool too_deep() const { return too_deep_; }
  const std::optional<std::string>& duplicate() const { return duplicate_; }

 private:
  // Runs before the builder opens the container, so one beyond the limit is never built. Depth
  // kMaxBodyDepth itself still passes.
  bool enter() {
    if (++depth_ > kMaxBodyDepth) {
      too_deep_ = true;
      return false;
    }
    return true;
  }

  Builder builder_;
  std::span<const std::string_view> listed_;
  // Containers open right now, not containers seen: [[],[]] peaks at 2.
  size_t depth_ = 0;
  bool top_is_object_ = false;
  std::set<std::string, std::less<>> seen_;
  std::optional<std::string> duplicate_;
  bool too_deep_ = false;
};

}  // namespace

bool is_json_media_type(std::string_view content_type) {
  // Parameters are cut before trimming, so "Application/JSON ; charset=utf-8" becomes
  // "application/json". Without a semicolon, find gives npos and substr keeps everything.
  const std::string type = lower_ascii(trim_blanks(content_type.substr(0, content_type.find(';'))));
  const size_t slash = type.find('/');
  if (slash == std::string::npos || type.substr(0, slash) != "application") return false;
  // A view into the named string above; taking substr of the string itself would leave the view on
  // a destroyed temporary.
  const std::string_view subtype = std::string_view(type).substr(slash + 1);
  if (subtype == "json") return true;
  // More than five characters means something must precede the suffix: "problem+json" passes,
  // "+json" does not.
  return subtype.size() > 5 && subtype.substr(subtype.size() - 5) == "+json";
}

std::variant<Json, BodyRefusal> parse_json_body(std::string_view body, std::span<const std::string_view> listed_keys) {
  Json value;
  BodySax sax(value, listed_keys);
  // Not strict: reading stops after the first complete value, and what follows it is not examined.
  // A bare 5 succeeds too, so callers cannot assume an object. An empty body fails.
  const bool ok = Json::sax_parse(body.begin(), body.end(), &sax, Json::input_format_t::json,
                                  /*strict=*/false);
  if (ok) return value;
  // A handler's false and a syntax error both arrive here as a failed parse, so the recorded
  // reasons are checked before the general answer.
  if (sax.too_deep()) return BodyRefusal{400, "Failed to parse the request body as JSON: nesting too deep"};
  if (sax.duplicate()) {
    return BodyRefusal{
        422, "Failed to deserialize the JSON body into the target type: duplicate field `" + *sax.duplicate() + "`"};
  }
  return BodyRefusal{400, "Failed to parse the request body as JSON"};
}

const InputTable<LoginRequest>& LoginRequest::fields() {
  using L = LoginRequest;
  // Built once, on the first call, even when threads race to it; the returned reference stays
  // valid afterwards.
  static const InputTable<L> table({input<&L::username>("username"), input<&L::password>("password")});
  return table;
}

const InputTable<ResetAdminPasswordRequest>& ResetAdminPasswordRequest::fields() {
  using R = ResetAdminPasswordRequest;
  // Each key's text is written apart from its member pointer, so renaming a member leaves the text
  // unchanged.
  static const InputTable<R> table(
      {input<&R::recovery_code>("recovery_code"), input<&R::new_password>("new_password")});
  return table;
}

const InputTable<InvokeRequest>& InvokeRequest::fields() {
  using I = InvokeRequest;
  static const InputTable<I> table({input<&I::command>("command"), defaulted(input<&I::payload>("payload"))});
  return table;
}

}  // namespace varqesh
