// Reading one desktop command argument from the page's argument object, with the texts the page
// knows. Commands never call this themselves: the declaration form (dispatch/command.h) decodes
// every declared parameter with decode_arg, in declared order.
//
// The page sends one object whose top-level keys are the command's parameter names in camelCase.
// Rules: keys that no parameter names are ignored, and a payload that is no object has no keys. A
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

#include <optional>
#include <string>
#include <string_view>

#include "records/reader.h"
#include "util/error.h"
#include "util/json.h"

namespace varqesh {

// The member under `key`, or null when the payload is no object or has no such key.
const Json* find_arg(const Json& args, std::string_view key);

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
    return read_value<T>(*v);
  } catch (const DecodeError& e) {
    throw AppError(invalid_args_text(command, key, e.what()));
  }
}

}  // namespace varqesh
