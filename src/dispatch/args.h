// Reading a desktop command's arguments from the page's argument object.
//
// The page sends one object whose top-level keys are the command's parameter names in camelCase.
// A command function reads each parameter by its key, in parameter order:
//
//   Json add_expense(AppHandle& app, const Json& args) {
//     auto expense = decode_arg<ExpenseInput>(args, "add_expense", "expense");
//     ...
//   }
//   auto hard = decode_arg<std::optional<bool>>(args, "cancel_contact_manual_payment", "hardDelete");
//
// or, without repeating the command's name:
//
//   CommandArgs a(args, "update_calendar_reminder");
//   int64_t id = a.get<int64_t>("id");
//   auto reminder = a.get<CalendarReminderInput>("reminder");
//
// Rules: keys that no parameter names are ignored, and a payload that is no object has no keys. A
// std::optional<T> parameter is none when its key is absent or null. A required parameter whose key
// is absent fails with
//   "invalid args `{key}` for command `{command}`: command {command} missing required key {key}"
// and a value the reader refuses (records/reader.h) with
//   "invalid args `{key}` for command `{command}`: {reader's message}".
// A raw byte body (a JSON binary value) has no keys at all: every parameter, optional ones too,
// fails with "... command {command} expected a value for key {key} but the IPC call used a bytes
// payload".
// Both are thrown as AppError, so the command's body never runs.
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

// The same, bound to one command's argument object.
class CommandArgs {
 public:
  CommandArgs(const Json& args, std::string_view command) : args_(args), command_(command) {}
  template <class T>
  T get(std::string_view key) const {
    return decode_arg<T>(args_, command_, key);
  }

 private:
  const Json& args_;
  std::string_view command_;
};

}  // namespace varqesh
