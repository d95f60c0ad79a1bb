// The PHC string parser and its Base64.
#include "areas/auth/phc_string.h"

#include "util/base64.h"
#include "util/error.h"
#include "util/utf8.h"

namespace varqesh {

namespace {

// The salt limits count characters of Base64 text, while the output limits count decoded bytes: 64
// bytes of output take 86 characters.
constexpr size_t kMaxIdentLength = 32;
constexpr size_t kMaxValueLength = 64;
constexpr size_t kMaxParamsLength = 127;
constexpr size_t kMinSaltLength = 4;
constexpr size_t kMaxSaltLength = 64;
constexpr size_t kMinOutputLength = 10;
constexpr size_t kMaxOutputLength = 64;

constexpr std::string_view kInvalidValue = "invalid parameter value: ";
constexpr std::string_view kSaltInvalid = "salt invalid: ";

[[noreturn]] void fail(std::string_view prefix, std::string_view reason) {
  std::string text(prefix);
  text += reason;
  throw AppError(text);
}

bool is_ident_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Covers the whole standard Base64 alphabet, so parse_salt uses it too. "=" is refused, which lets
// parse_phc_string tell a parameter field from a salt.
bool is_value_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.' || c == '/';
}

// "contains invalid character: 'c'" for the character that starts at s[i] (U+FFFD for bytes that
// are no UTF-8 character).
std::string invalid_character(std::string_view s, size_t i) {
  // Every byte before i was accepted and is therefore ASCII, so i is at the start of a character
  // and never in the middle of one.
  const Utf8Scan scan = scan_utf8(s, i);
  const std::string c = scan.well_formed ? std::string(s.substr(i, scan.length)) : std::string("\xEF\xBF\xBD");
  return "contains invalid character: '" + c + "'";
}

// The first byte of `s` that `allowed` refuses, or npos.
template <class Allowed>
size_t first_refused(std::string_view s, Allowed allowed) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (!allowed(s[i])) return i;
  }
  return std::string_view::npos;
}

void check_ident(std::string_view s) {
  if (s.empty() || s.size() > kMaxIdentLength || first_refused(s, is_ident_char) != std::string_view::npos) {
    throw AppError("invalid parameter name");
  }
}

// An empty value passes: "a=" is a valid parameter with an empty value, so parse_phc_decimal has
// to refuse empty text itself.
void check_value(std::string_view prefix, std::string_view s) {
  if (s.size() > kMaxValueLength) fail(prefix, "value to long");
  if (const size_t at = first_refused(s, is_value_char); at != std::string_view::npos) {
    fail(prefix, invalid_character(s, at));
  }
}

}  // namespace

uint32_t parse_phc_decimal(std::string_view s) {
  check_value(kInvalidValue, s);
  if (s.empty()) fail(kInvalidValue, "value malformed");
  // check_value has already let letters and "+-./" through; this narrows the text to digits, so
  // "1a" is refused naming 'a'.
  if (const size_t at = first_refused(s, [](char c) { return c >= '0' && c <= '9'; }); at != std::string_view::npos) {
    fail(kInvalidValue, invalid_character(s, at));
  }
  // A lone "0" is valid, "07" is not, so each number has exactly one spelling.
  if (s.size() > 1 && s[0] == '0') fail(kInvalidValue, "value format is invalid");
  uint64_t n = 0;
  for (char c : s) {
    n = n * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so n is at most 2^32 - 1 before the next multiplication and the
    // 64-bit sum cannot wrap. 4294967295 passes; 4294967296 fails on its last digit.
    if (n > UINT32_MAX) fail(kInvalidValue, "value format is invalid");
  }
  return static_cast<uint32_t>(n);
}

namespace {

// Splits at every `sep`; an empty text gives one empty part.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

std::vector<PhcParam> parse_params(std::string_view field) {
  if (field.size() > kMaxParamsLength) throw AppError("maximum number of parameters reached");
  std::vector<PhcParam> params;
  for (std::string_view param : split(field, ',')) {
    const std::vector<std::string_view> pair = split(param, '=');
    // split gives at least one part, so pair[0] exists even for an empty parameter; "a=1,,b=2" or
    // a trailing comma therefore fails here as an empty name.
    check_ident(pair[0]);
    if (pair.size() < 2) fail(kInvalidValue, "value malformed");
    check_value(kInvalidValue, pair[1]);
    // Tested after the first value's characters, so "a=!=2" reports the '!' and only "a=1=2"
    // reports the second "=".
    if (pair.size() > 2) fail(kInvalidValue, "value malformed");
    params.push_back(PhcParam{std::string(pair[0]), std::string(pair[1])});
  }
  return params;
}

std::string parse_salt(std::string_view field) {
  if (field.size() < kMinSaltLength) fail(kSaltInvalid, "value to short");
  if (field.size() > kMaxSaltLength) fail(kSaltInvalid, "value to long");
  if (const size_t at = first_refused(field, is_value_char); at != std::string_view::npos) {
    fail(kSaltInvalid, invalid_character(field, at));
  }
  return std::string(field);
}

// An empty hash field decodes without error to zero bytes and is then refused as too short.
Bytes parse_output(std::string_view field) {
  Bytes out;
  switch (base64_unpadded_decode(field, kMaxOutputLength, out)) {
    case Base64Outcome::Ok:
      break;
    case Base64Outcome::InvalidEncoding:
      throw AppError("invalid Base64 encoding");
    case Base64Outcome::InvalidLength:
      throw AppError("invalid Base64 length");
  }
  if (out.size() < kMinOutputLength) {
    throw AppError("output size too short, expected at least " + std::to_string(kMinOutputLength) + " bytes");
  }
  return out;
}

}  // namespace

// Walks the "$" fields once from left to right; `next` moves on only when a field is taken, so an
// optional field that is absent leaves its text for the next test. "$x$abcd" has neither version
// nor parameters, and "abcd" becomes the salt.
PhcString parse_phc_string(std::string_view text) {
  if (text.empty() || text[0] != '$') throw AppError("password hash string missing field");
  const std::vector<std::string_view> fields = split(text.substr(1), '$');
  size_t next = 0;
  auto has_field = [&] { return next < fields.size(); };

  PhcString phc;
  check_ident(fields[next]);
  phc.algorithm = std::string(fields[next++]);
  // A field with a comma, such as "v=1,m=2", is no version; it falls through to the parameters,
  // where v is an ordinary name.
  if (has_field() && fields[next].substr(0, 2) == "v=" && fields[next].find(',') == std::string_view::npos) {
    phc.version = parse_phc_decimal(fields[next++].substr(2));
  }
  if (has_field() && fields[next].find('=') != std::string_view::npos) phc.params = parse_params(fields[next++]);
  // A trailing "$" leaves an empty field, which is refused here as a salt that is too short, not
  // ignored.
  if (has_field()) phc.salt = parse_salt(fields[next++]);
  if (has_field()) phc.hash = parse_output(fields[next++]);
  if (has_field()) throw AppError("password hash string contains trailing characters");
  return phc;
}

std::string base64_unpadded_encode(const uint8_t* data, size_t size) {
  std::string out;
  // The exact length, 4/3 of the size rounded up: 16 bytes give 22 characters, 32 bytes give 43.
  out.reserve((size * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t n = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kBase64Alphabet[(n >> 18) & 63];
    out += kBase64Alphabet[(n >> 12) & 63];
    out += kBase64Alphabet[(n >> 6) & 63];
    out += kBase64Alphabet[n & 63];
  }
  if (const size_t rest = size - i; rest > 0) {
    // One leftover byte gives two characters and two give three; the missing low bits are filled
    // with zeros, which is what the decoder demands of them.
    const uint32_t n = (uint32_t{data[i]} << 16) | (rest == 2 ? uint32_t{data[i + 1]} << 8 : 0);
    out += kBase64Alphabet[(n >> 18) & 63];
    out += kBase64Alphabet[(n >> 12) & 63];
    if (rest == 2) out += kBase64Alphabet[(n >> 6) & 63];
  }
  return out;
}

Base64Outcome base64_unpadded_decode(std::string_view text, size_t max_size, Bytes& out) {
  const size_t rest = text.size() % 4;
  // A remainder of 2 characters carries one byte and 3 carry two: 43 characters give 10 * 3 + 2 =
  // 32 bytes.
  const size_t decoded = text.size() / 4 * 3 + rest * 3 / 4;
  // Decided from the length alone before any character is read, so an overlong text reports its
  // length even when it also holds bad characters, and nothing is allocated for it.
  if (decoded > max_size) return Base64Outcome::InvalidLength;
  // A single leftover character carries 6 bits, too few for a byte.
  if (rest == 1) return Base64Outcome::InvalidEncoding;
  out.clear();
  out.reserve(decoded);
  uint32_t bits = 0;
  int held = 0;
  for (char c : text) {
    const int v = base64_value(static_cast<unsigned char>(c));
    if (v < 0) return Base64Outcome::InvalidEncoding;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<uint8_t>(bits >> held));
      // Drops the bits just written, so `bits` holds only the 0 to 6 still waiting; the shift
      // cannot overflow, and the test after the loop sees nothing but the unused trailing bits.
      bits &= (1u << held) - 1;
    }
  }
  // Only the canonical text of the bytes is accepted: the bits left over must be zero.
  if (bits != 0) return Base64Outcome::InvalidEncoding;
  return Base64Outcome::Ok;
}

}  // namespace varqesh
