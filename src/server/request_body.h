// The bodies of the LAN routes: which media types are JSON, the JSON reading with its limits, and
// the three request records. A body is read and tested before the route's own logic runs; what is
// refused gets a plain-text reply whose status names the kind of fault:
//
//   415  "Content-Type" missing or not JSON, or a compressed body (never decompressed: a small
//        body could unpack into any size)
//   413  a body longer than kMaxBodyBytes (the HTTP layer refuses it while reading), or any body
//        sent in chunks (refused unread: its length cannot be checked first)
//   400  not JSON: a syntax error, an empty body, a premature end, nesting deeper than 128 levels
//   422  JSON of the wrong shape: not an object or array, a listed key given twice, a required key
//        missing, a value of the wrong type
//
// Whatever follows the first complete JSON value is ignored. Keys that a record does not list are
// ignored (and may repeat).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "records/input_fields.h"
#include "records/reader.h"
#include "util/json.h"

namespace varqesh {

inline constexpr size_t kMaxBodyBytes = 2097152;
inline constexpr size_t kMaxBodyDepth = 128;

// True for "application/json" and any "application/<x>+json", parameters (a charset) allowed,
// letter case ignored.
bool is_json_media_type(std::string_view content_type);

// A refused body: its status and its plain-text reason.
struct BodyRefusal {
  int status = 400;
  std::string reason;
};

// Reads the body as JSON (see the top of this file). `listed_keys` are the record's keys, which may
// appear once each in a top-level object.
std::variant<Json, BodyRefusal> parse_json_body(std::string_view body, std::span<const std::string_view> listed_keys);

struct LoginRequest {
  std::string username;
  SecretText password;

  static constexpr std::string_view record_name = "LoginRequest";
  static constexpr std::array<std::string_view, 2> listed_keys{"username", "password"};
  static const InputTable<LoginRequest>& fields();  // the keys of listed_keys, in order
};

struct ResetAdminPasswordRequest {
  SecretText recovery_code;
  SecretText new_password;

  static constexpr std::string_view record_name = "ResetAdminPasswordRequest";
  static constexpr std::array<std::string_view, 2> listed_keys{"recovery_code", "new_password"};
  static const InputTable<ResetAdminPasswordRequest>& fields();  // the keys of listed_keys, in order
};

struct InvokeRequest {
  std::string command;
  Json payload;  // null when absent

  static constexpr std::string_view record_name = "InvokeRequest";
  static constexpr std::array<std::string_view, 2> listed_keys{"command", "payload"};
  static const InputTable<InvokeRequest>& fields();  // the keys of listed_keys, in order
};

// The body read as the record R, or why it was refused.
template <ReadableRecord R>
std::variant<R, BodyRefusal> read_request_body(std::string_view body) {
  std::variant<Json, BodyRefusal> parsed = parse_json_body(body, R::listed_keys);
  if (auto* refusal = std::get_if<BodyRefusal>(&parsed)) return std::move(*refusal);
  try {
    return read_value<R>(std::get<Json>(parsed));
  } catch (const DecodeError& e) {
    return BodyRefusal{422, std::string("Failed to deserialize the JSON body into the target type: ") + e.what()};
  }
}

}  // namespace varqesh
