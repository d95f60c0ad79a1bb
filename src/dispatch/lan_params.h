// The LAN channel's dialect of the commands: its key names and the forms its payloads take.
//
// A LAN client posts {command, payload}. Before anything is read, the server rewrites every key of
// the payload to snake_case (snake_case_keys), so clients may send camelCase or snake_case keys, at
// the top and inside records. Each served command then reads its parameters in the form its
// declared parameter types give (dispatch/command.h):
//
//   none     the payload is not looked at
//   single   one value under one key (null when the payload is no object or lacks the key):
//              int64_t id = lan_param<int64_t>(payload, "id");
//            failure: "Invalid param (id): " + the reader's message
//   wrapper  one record under a key when the payload has that key (whatever its value, null
//            included), otherwise the whole payload:
//              auto debt = lan_record<ManualDebtInput>(payload, "debt");
//            failure: "Invalid parameters: " + the reader's message
//   params   the whole payload is one parameter record (`__Params` in messages) whose fields are
//            the command's parameters in order, as an object or an array:
//              auto [id, name] = lan_param_set<int64_t, std::string>(payload, keys);
//            failure: "Invalid parameters: " + the reader's message
//
// Under the tests' switch (records/reader.h, unknown keys), the records inside refuse a key that
// names none of their fields, as on the desktop; the payload itself keeps its keys unexamined, as a
// parameter set and as the whole payload read as the record (whose keys may include the command's
// own parameter keys).
//
// Failures are thrown as AppError, so the command never runs. Results go back as LAN data, the
// keys of every object, nested ones included, in ascending byte order (to_lan_json).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "records/reader.h"
#include "util/error.h"
#include "util/json.h"

namespace varqesh {

// camelCase -> snake_case for one key: an underscore before every upper-case character (Unicode's
// Uppercase property) except the key's first character, and A-Z written in lower case; any other
// character, a non-ASCII capital included, is copied unchanged.
std::string snake_case_key(std::string_view key);

// A deep copy of `value` with every object key rewritten by snake_case_key, inside arrays too.
// When two keys of one object rewrite to the same key, the member whose original key is later in
// byte order remains (so "client_id" beats "clientId"). Values are copied unchanged.
Json snake_case_keys(const Json& value);

// The LAN data form of a result: the same members, every object's keys in ascending byte order.
Json to_lan_json(const Json& value);

inline constexpr std::string_view kInvalidParameters = "Invalid parameters: ";

// "Invalid param (" + key + "): "
std::string invalid_param_prefix(std::string_view key);

// The payload's member under `key`, or null when the payload is no object or has no such member.
const Json& lan_member_or_null(const Json& payload, std::string_view key);

template <class T>
T lan_param(const Json& payload, std::string_view key) {
  try {
    const InputRecordScope input;
    return read_value<T>(lan_member_or_null(payload, key));
  } catch (const DecodeError& e) {
    throw AppError(invalid_param_prefix(key) + e.what());
  }
}

template <ReadableRecord R>
R lan_record(const Json& payload, std::string_view key) {
  const Json* source = &payload;
  if (payload.is_object()) {
    const auto it = payload.find(std::string(key));
    if (it != payload.end()) source = &*it;
  }
  try {
    const InputRecordScope input;
    return read_record<R>(*source, source == &payload ? UnknownKeys::Skip : unknown_keys_here());
  } catch (const DecodeError& e) {
    throw AppError(std::string(kInvalidParameters) + e.what());
  }
}

namespace lan_detail {

template <class T>
T read_set_field(RecordReader& r, std::string_view key, const std::optional<T>& fallback) {
  if constexpr (reader_detail::is_optional<T>::value) {
    T value = r.optional<typename T::value_type>(key);
    return value || !fallback ? value : *fallback;
  } else {
    if (fallback) return r.optional<T>(key).value_or(*fallback);
    return r.required<T>(key);
  }
}

template <class... Ts, size_t... I>
std::tuple<Ts...> read_param_set(const Json& payload, std::span<const std::string> keys,
                                 const std::tuple<std::optional<Ts>...>& fallbacks, std::index_sequence<I...>) {
  const InputRecordScope input;
  RecordReader reader(payload, "__Params", UnknownKeys::Skip);
  // A braced list is evaluated left to right: the fields are read in declared order.
  std::tuple<Ts...> values{read_set_field<Ts>(reader, keys[I], std::get<I>(fallbacks))...};
  reader.finish();
  return values;
}

}  // namespace lan_detail

// The params form of a parameter set given as types and snake_case keys. A std::optional<T> field,
// and a field with a fallback, is optional (left out or null), every other one required; like every
// optional field of a record, it still needs its element (null) in the array form. The payload is
// read as a record named "__Params".
template <class... Ts>
std::tuple<Ts...> lan_param_set(const Json& payload, std::span<const std::string> keys,
                                const std::tuple<std::optional<Ts>...>& fallbacks = {}) {
  if (keys.size() != sizeof...(Ts)) throw std::logic_error("a parameter set needs one key per field");
  try {
    return lan_detail::read_param_set<Ts...>(payload, keys, fallbacks, std::index_sequence_for<Ts...>{});
  } catch (const DecodeError& e) {
    throw AppError(std::string(kInvalidParameters) + e.what());
  }
}

// The forms a LAN command's parameters come in (see the top of this file).
enum class LanParamForm { None, Single, Wrapper, Params };

}  // namespace varqesh
