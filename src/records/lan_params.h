// The LAN channel's side of the command records.
//
// A LAN client posts {command, payload}. Before anything is read, the server rewrites every key of
// the payload to snake_case (snake_case_keys), so clients may send camelCase or snake_case keys, at
// the top and inside records. Each LAN command then reads its parameters in one of four forms:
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
//              auto p = lan_params<DateRangeParams>(payload);
//              auto [id, name] = lan_param_set<int64_t, std::string>(payload, keys);
//            failure: "Invalid parameters: " + the reader's message
//
// Failures are thrown as AppError, so the command never runs. Result records go back as LAN data
// through to_lan_json, which puts the keys of every object, nested ones included, in ascending byte
// order.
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
    return read_value<R>(*source);
  } catch (const DecodeError& e) {
    throw AppError(std::string(kInvalidParameters) + e.what());
  }
}

template <ReadableRecord P>
P lan_params(const Json& payload) {
  try {
    return read_value<P>(payload);
  } catch (const DecodeError& e) {
    throw AppError(std::string(kInvalidParameters) + e.what());
  }
}

namespace lan_detail {

template <class T>
T read_set_field(RecordReader& r, std::string_view key) {
  if constexpr (reader_detail::is_optional<T>::value) {
    return r.optional<typename T::value_type>(key);
  } else {
    return r.required<T>(key);
  }
}

template <class... Ts, size_t... I>
std::tuple<Ts...> read_param_set(const Json& payload, std::span<const std::string> keys, std::index_sequence<I...>) {
  RecordReader reader(payload, "__Params");
  // A braced list is evaluated left to right: the fields are read in declared order.
  std::tuple<Ts...> values{read_set_field<Ts>(reader, keys[I])...};
  reader.finish();
  return values;
}

}  // namespace lan_detail

// The params form for a parameter set given as types and snake_case keys, rather than as a record
// type: what a declared command's LAN side reads (dispatch/command.h). A std::optional<T> field is
// optional, every other one required. Same reading and texts as lan_params.
template <class... Ts>
std::tuple<Ts...> lan_param_set(const Json& payload, std::span<const std::string> keys) {
  if (keys.size() != sizeof...(Ts)) throw std::logic_error("a parameter set needs one key per field");
  try {
    return lan_detail::read_param_set<Ts...>(payload, keys, std::index_sequence_for<Ts...>{});
  } catch (const DecodeError& e) {
    throw AppError(std::string(kInvalidParameters) + e.what());
  }
}

// ---- Parameter records ----
// Each presents itself as "__Params"; its fields are the command's parameters in order. Optional
// fields may be left out of the object, but need their element (null) in the array.

// A field name usable as a template argument: IdAndRecordParams<ExpenseInput, "expense">.
template <size_t N>
struct FieldName {
  char text[N];
  constexpr FieldName(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
  constexpr std::string_view view() const { return std::string_view(text, N - 1); }
};

// An integer id followed by an argument record: update_expense (ExpenseInput, "expense");
// update_contact's, update_calendar_reminder's and apply_contact_payment_out_command's (id key
// "contact_id") stand beside their records in their areas.
template <ReadableRecord R, FieldName RecordKey, FieldName IdKey = "id">
struct IdAndRecordParams {
  int64_t id = 0;
  R record{};

  static constexpr std::string_view record_name = "__Params";
  static IdAndRecordParams read(RecordReader& r) {
    IdAndRecordParams v;
    v.id = r.required<int64_t>(IdKey.view());
    v.record = r.required<R>(RecordKey.view());
    return v;
  }
};

struct DeleteAccountLedgerEntryParams {
  int64_t entry_id = 0;
  bool cascade = false;
  static constexpr std::string_view record_name = "__Params";
  static DeleteAccountLedgerEntryParams read(RecordReader& r);
};

struct CancelContactManualPaymentParams {
  int64_t payment_id = 0;
  std::optional<bool> hard_delete;
  static constexpr std::string_view record_name = "__Params";
  static CancelContactManualPaymentParams read(RecordReader& r);
};

// get_attachments
struct EntityParams {
  std::string entity_type;
  int64_t entity_id = 0;
  static constexpr std::string_view record_name = "__Params";
  static EntityParams read(RecordReader& r);
};

struct ReassignAttachmentsParams {
  std::string entity_type;
  int64_t from_entity_id = 0;
  int64_t to_entity_id = 0;
  static constexpr std::string_view record_name = "__Params";
  static ReassignAttachmentsParams read(RecordReader& r);
};

struct AddAttachmentParams {
  std::string entity_type;
  int64_t entity_id = 0;
  std::string source_path;
  std::optional<std::string> description;
  static constexpr std::string_view record_name = "__Params";
  static AddAttachmentParams read(RecordReader& r);
};

// The command itself refuses the keys a LAN client may not change (network_mode, server_port).
struct SetSettingParams {
  std::string key;
  std::string value;
  static constexpr std::string_view record_name = "__Params";
  static SetSettingParams read(RecordReader& r);
};

struct ConnectionHeartbeatParams {
  std::string client_id;
  std::optional<std::string> device_name;
  static constexpr std::string_view record_name = "__Params";
  static ConnectionHeartbeatParams read(RecordReader& r);
};

// ---- Which form each LAN command uses ----

enum class LanParamForm { None, Single, Wrapper, Params };

struct LanCommandForm {
  std::string_view command;
  LanParamForm form;
  std::string_view key;  // the single key or the wrapper key; empty for None and Params
};

// The form of one of the commands the LAN channel serves; null for any other name (open_attachment
// included: the LAN channel never opens files on the server's screen).
const LanCommandForm* find_lan_command_form(std::string_view command);

// Every command the LAN channel serves.
std::span<const LanCommandForm> lan_command_forms();

}  // namespace varqesh
