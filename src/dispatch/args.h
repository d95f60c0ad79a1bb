// Reading one desktop command argument from the page's argument object, with the texts the page
// knows. Commands never call this themselves: the declaration form (dispatch/command.h) decodes
// every declared parameter with decode_arg, in declared order.
//
// The page sends one object whose top-level keys are the command's parameter names in camelCase.
// Rules: keys that no parameter names are ignored (those of the records inside are the reader's
// concern: records/reader.h, unknown keys), and a payload that is no object has no keys. A
// std::optional<T> parameter is none when its key is absent or null. A required parameter whose key
// is absent fails with
//   "invalid args `{key}` for command `{command}`: command {command} missing required key {key}"
// and a value the reader refuses (records/reader.h) with
//   "invalid args `{key}` for command `{command}`: {reader's message}".
// A raw byte body (a JSON binary value) has no keys at all: every parameter, optional ones too,
// fails with "... command {command} expected a value for key {key} but the IPC call used a bytes
// payload".
// All are thrown as AppError, so the command's body never runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "records/reader.h"
#include "util/error.h"
#include "util/json.h"

namespace varqesh {

// The member under `key`, or null when the payload is no object or has no such key.
const Json* find_arg(const Json& args, std::string_view key);
inline Json* find_arg(Json& args, std::string_view key) {
  return const_cast<Json*>(find_arg(std::as_const(args), key));
}

// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);

// "command {command} missing required key {key}"
std::string missing_key_text(std::string_view command, std::string_view key);

// "command {command} expected a value for key {key} but the IPC call used a bytes payload"
std::string bytes_payload_text(std::string_view command, std::string_view key);

template <class T>
T decode_arg(const Json& args, std::string_view command, std::string_view key) {
  if (args.is_binary()) throw AppError(invalid_args_text(command, key, bytes_payload_text(command, key)));
  const Json* v = find_arg(args, key);
  if (v == nullptr) {
    if constexpr (reader_detail::is_optional<T>::value) {
      return std::nullopt;
    } else {
      throw AppError(invalid_args_text(command, key, missing_key_text(command, key)));
    }
  }
  try {
    const InputRecordScope input;  // its records may refuse unknown keys (records/reader.h)
    return read_value<T>(*v);
  } catch (const DecodeError& e) {
    throw AppError(invalid_args_text(command, key, e.what()));
  }
}

// decode_arg, but a text, or a byte list the page channel kept as its bytes, is moved out of the
// arguments instead of copied: a long one (a spreadsheet as base64, a PDF's bytes, a long setting)
// is then held once. The member is left empty; the command reads each key once.
namespace args_detail {
template <class T>
struct value_of {
  using type = T;
};
template <class T>
struct value_of<std::optional<T>> {
  using type = T;
};
}  // namespace args_detail

template <class T>
T take_arg(Json& args, std::string_view command, std::string_view key) {
  using V = typename args_detail::value_of<T>::type;
  if constexpr (std::is_same_v<V, std::string>) {
    if (Json* v = find_arg(args, key); v != nullptr && v->is_string()) return T(std::move(v->get_ref<std::string&>()));
  } else if constexpr (std::is_same_v<V, std::vector<uint8_t>>) {
    if (Json* v = find_arg(args, key); v != nullptr && v->is_binary()) {
      return T(std::move(static_cast<std::vector<uint8_t>&>(v->get_binary())));
    }
  }
  return decode_arg<T>(args, command, key);
}

}  // namespace varqesh
