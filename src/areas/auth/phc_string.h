// The PHC string format that stored password hashes are written in:
//
//   $<algorithm>[$v=<version>][$<name>=<value>(,<name>=<value>)*][$<salt>[$<hash>]]
//
// Our own small parser, because a stored text that does not parse must be answered with exact
// English texts, checked field by field in this order (the first fault found is the answer):
//   "password hash string missing field"                empty, not beginning with "$"
//   "invalid parameter name"                            algorithm or parameter name not 1-32 of a-z 0-9 -
//   "invalid parameter value: value to long"            version or parameter value over 64 bytes
//   "invalid parameter value: contains invalid character: 'c'"
//   "invalid parameter value: value malformed"          empty version; parameter without "=" or with two
//   "invalid parameter value: value format is invalid"  version with a leading 0, or beyond 32 bits
//   "maximum number of parameters reached"              parameter field of 128 bytes or more
//   "salt invalid: value to short" / "value to long" / "contains invalid character: 'c'"
//   "invalid Base64 encoding" / "invalid Base64 length" hash field
//   "output size too short, expected at least 10 bytes"
//   "password hash string contains trailing characters"
// A value character is an ASCII letter, a digit, "+", "-", "." or "/". The texts name at most one
// character of the stored text, never the password.
//
// Base64 here is the standard alphabet without "=" padding, canonical (unused trailing bits zero).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varqesh {

using Bytes = std::vector<uint8_t>;

struct PhcParam {
  std::string name;
  std::string value;
};

struct PhcString {
  std::string algorithm;
  std::optional<uint32_t> version;
  std::vector<PhcParam> params;     // in the text's order, repeats kept
  std::optional<std::string> salt;  // the salt field as written (Base64 text)
  std::optional<Bytes> hash;        // the hash field decoded, 10 to 64 bytes
};

// Parses a stored text; throws AppError with one of the texts above.
PhcString parse_phc_string(std::string_view text);

// A decimal value (the version, or Argon2's m, t and p) as the version field is read: value
// characters, then digits only, no leading zero, at most 2^32 - 1; throws AppError with its text.
uint32_t parse_phc_decimal(std::string_view value);

// Base64 without padding.
std::string base64_unpadded_encode(const uint8_t* data, size_t size);
enum class Base64Outcome { Ok, InvalidEncoding, InvalidLength };
// Decodes into `out`; InvalidLength when the decoded bytes would exceed `max_size`.
Base64Outcome base64_unpadded_decode(std::string_view text, size_t max_size, Bytes& out);

}  // namespace varqesh
