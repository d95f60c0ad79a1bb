// Reading command arguments and argument records from JSON values.
//
// One reader serves the desktop channel and the LAN channel. It looks at JSON kinds only (a text of
// digits is no integer, 5.0 is no integer, 1 is no boolean) and fails with one message of these
// forms, never naming a position in the request text:
//
//   "invalid type: {found}, expected {expected}"   e.g. invalid type: string "5", expected i64
//   "invalid value: {found}, expected {expected}"  e.g. invalid value: integer `70000`, expected u16
//   "invalid length {n}, expected {expected}"      e.g. invalid length 4, expected struct ExpenseInput with N elements
//   "missing field `{name}`"
//
// Value types and their expected-texts:
//   int64_t and Money "i64", int32_t "i32", uint16_t "u16", uint8_t "u8", uint32_t "u32", uint64_t "u64",
//   bool "a boolean", std::string "a string", SecretText "a string", std::vector<T> "a sequence",
//   std::optional<T> (null is none, anything else is read as T), Json (any value, taken as is),
//   and records: "struct " + T::record_name.
//
// A record declares its fields in order, with a field table (records/input_fields.h, the usual
// way) or a static read function; the reader handles both the object shape (members by key, unknown
// keys skipped unexamined, or refused: see below) and the array shape (fields by position). A read
// function looks like this:
//
//   struct ExpenseInput {
//     static constexpr std::string_view record_name = "ExpenseInput";
//     std::optional<std::string> expense_number;
//     std::string expense_date;
//     int64_t amount = 0;
//     std::vector<std::string> phones;
//     static ExpenseInput read(RecordReader& r) {
//       ExpenseInput v;
//       v.expense_number = r.optional<std::string>("expense_number");  // absent or null: none
//       v.expense_date = r.required<std::string>("expense_date");
//       v.amount = r.required<int64_t>("amount");
//       v.phones = r.defaulted<std::vector<std::string>>("phones");    // absent: empty list
//       return v;
//     }
//   };
//
//   ExpenseInput e = read_value<ExpenseInput>(json);   // throws DecodeError with the message
//
// Call every field function exactly once, in declaration order, and do nothing else in `read`: the
// reader collects the fields' outcomes and decides the one failure to report after `read` returns,
// so while a failure is pending a field function gives a default-constructed value. The failure
// reported is, in the object shape, that of the member with the lowest key in byte order, and only
// when every present member decoded, the first missing required field in declaration order; in the
// array shape, the first failing position, a short array ("invalid length {present}, expected
// struct X with {fields} elements"; optional fields need their element, as null; defaulted fields
// at the end may be left off) and then a long one ("invalid length {n}, expected fewer elements in
// array").
//
// Unknown keys. The program skips a key that names no field of its record: older pages and LAN
// peers may send keys this build does not read. The tests instead refuse it, so that a key the page
// sends and no field table reads (a renamed or misspelt field) fails the command rather than being
// dropped without a word. The switch is the environment variable VARQESH_STRICT_INPUTS=1, read once
// when first asked (strict_inputs()); every test setup sets it (the test programs' own start, the
// browser and window tests' children) and nothing shipped does. It applies only to records read
// while an InputRecordScope is open on the thread: the command arguments that decode_arg
// (dispatch/args.h) and the LAN parameter forms (dispatch/lan_params.h) read, and not stored JSON read
// back. The argument object itself is no record and keeps its keys unexamined: the page's object of
// parameters, a LAN parameter set, and a LAN payload read whole as the command's record, which may
// carry the command's own parameter keys beside the record's fields. Under the switch, an unknown key
// of a record in the object shape is one more failing member, ranked with the others by the
// lowest-key rule below (so before any missing field):
//
//   "unknown field `{key}`, expected one of `{name}`, `{name}`, ... in struct {record}"
//   ("expected `{name}`" for a record of one field, "there are no fields" for none)
//
// The array shape has no keys: its length rules already refuse an element too many.
//
// A secret (a password, a recovery code, a token) is read as SecretText: a value of another kind is
// described by its kind alone ("invalid type: integer, expected a string"), so no part of what was
// sent in a secret's place ever reaches a message.
//
// Desktop command arguments are read with decode_arg (dispatch/args.h), which wraps these messages
// into "invalid args `{key}` for command `{command}`: {message}".
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/json.h"
#include "util/money.h"
#include "util/ts_type.h"
#include "util/type_traits.h"

namespace varqesh {

// A decoding failure; what() is the reader's message (no prefix).
class DecodeError : public std::runtime_error {
 public:
  explicit DecodeError(const std::string& message) : std::runtime_error(message) {}
};

// The description of a found value in messages: "null", "boolean `true`", "integer `-5`",
// "floating point `5.0`", "string \"a\\\"b\"", "sequence", "map". A long text is quoted in part, as
// util/text.h's quoted_input cuts it.
std::string describe_json_value(const Json& value);

// The same without the value itself: "null", "boolean", "integer", "floating point", "string",
// "sequence", "map".
std::string describe_json_kind(const Json& value);

// "invalid type: {description of value}, expected {expected}"
[[noreturn]] void fail_invalid_type(const Json& value, std::string_view expected);

// A text that must never be shown: kept apart from std::string so that every reading of it takes
// the rule above.
struct SecretText {
  std::string value;
  static std::string ts_declare(TsTypes&) { return "string"; }
};

// Whether input records refuse unknown keys (see the top of this file): VARQESH_STRICT_INPUTS=1 in
// the environment when first asked, unless set_strict_inputs() changed it since.
bool strict_inputs();

// Sets the switch for this process, for a test of both readings; gives the former setting.
bool set_strict_inputs(bool on);

// While one is alive on this thread, records read in the object shape refuse unknown keys when the
// switch is on. Scopes nest.
class InputRecordScope {
 public:
  InputRecordScope();
  ~InputRecordScope();
  InputRecordScope(const InputRecordScope&) = delete;
  InputRecordScope& operator=(const InputRecordScope&) = delete;
};

// What a record reader does with a key that names no field of its record.
enum class UnknownKeys {
  Skip,    // left unexamined
  Refuse,  // fails the record, as an unknown field
};

// Refuse when the switch is on and an InputRecordScope is open on this thread, otherwise Skip.
UnknownKeys unknown_keys_here();

class RecordReader;

// A record read by its own read function, or by its field table (records/input_fields.h: a static
// fields() whose read calls the field functions in the table's order).
template <class T>
concept ReadableRecord = requires(RecordReader& r) {
  { T::record_name } -> std::convertible_to<std::string_view>;
}
&&(
    requires(RecordReader& r) {
      { T::read(r) } -> std::same_as<T>;
    } ||
    requires(RecordReader & r) {
      { T::fields().read(r) } -> std::same_as<T>;
    });

template <class T>
T read_value(const Json& value);

namespace reader_detail {

using traits::is_optional;
using traits::is_vector;

template <class T>
constexpr const char* integer_name() {
  if constexpr (std::is_same_v<T, int64_t>)
    return "i64";
  else if constexpr (std::is_same_v<T, int32_t>)
    return "i32";
  else if constexpr (std::is_same_v<T, uint16_t>)
    return "u16";
  else if constexpr (std::is_same_v<T, uint8_t>)
    return "u8";
  else if constexpr (std::is_same_v<T, uint32_t>)
    return "u32";
  else if constexpr (std::is_same_v<T, uint64_t>)
    return "u64";
  else
    static_assert(sizeof(T) == 0, "unsupported integer type");
}

// Reads a whole JSON number into [min, max]; fails with the messages above.
int64_t read_signed(const Json& value, int64_t min, int64_t max, const char* name);
uint64_t read_unsigned(const Json& value, uint64_t max, const char* name);

}  // namespace reader_detail

// Reads the fields of one record from an object or an array (see the top of this file).
class RecordReader {
 public:
  RecordReader(const Json& value, std::string_view record_name, UnknownKeys unknown_keys = unknown_keys_here());

  // A reader that reads nothing: each field function notes the field's key, its TypeScript type and
  // whether the page may leave it out, and gives a default-constructed value. The record's own read
  // function thus describes the record for the page's command contract (TsInputRecord below).
  RecordReader(TsTypes& types, std::vector<TsMember>& described);

  template <class T>
  T required(std::string_view name) {
    static_assert(!reader_detail::is_optional<T>::value, "use optional<T>() for an optional field");
    return field<T>(name, Presence::Required);
  }

  // An optional field: absent, or null, gives none.
  template <class T>
  std::optional<T> optional(std::string_view name) {
    return field<std::optional<T>>(name, Presence::Optional);
  }

  // A field that may be left out (in the array shape: at the end); it then takes T{} (an empty
  // list, or none for an optional type). Given, it must hold a value of T (null only for optional).
  template <class T>
  T defaulted(std::string_view name) {
    return field<T>(name, Presence::Defaulted);
  }

  // Throws the pending failure, if any. Called by read_value after the record's read function.
  void finish();

 private:
  enum class Presence { Required, Optional, Defaulted };

  // Where the field's value is, or null when it is not given (absent key, or past the array's end).
  const Json* locate(std::string_view name);
  void note_missing(std::string_view name, Presence presence);
  void note_failure(std::string_view name, const char* message);
  // Object shape, refusing unknown keys: notes the lowest member key that names no field read.
  void note_unknown_keys();

  template <class T>
  T field(std::string_view name, Presence presence) {
    if (described_ != nullptr) {
      described_->push_back({std::string(name), ts_type<T>(*types_), presence != Presence::Required});
      return T{};
    }
    const Json* v = locate(name);
    ++field_count_;
    if (refuse_unknown_) known_.emplace_back(name);
    if (v == nullptr) {
      note_missing(name, presence);
      return T{};
    }
    if (failed_in_order_) return T{};
    try {
      return read_value<T>(*v);
    } catch (const DecodeError& e) {
      note_failure(name, e.what());
      return T{};
    }
  }

  const Json& value_;
  std::string_view record_name_;
  bool is_array_ = false;
  size_t field_count_ = 0;
  // A failure that ends the reading at once (array shape: the first failing or missing position).
  bool failed_in_order_ = false;
  bool short_ = false;  // array shape: the array ended before a field that needs its element
  // Object shape: the failing member with the lowest key, and the first missing required field.
  std::optional<std::string> failed_key_;
  std::string failure_;
  std::optional<std::string> missing_field_;
  // Object shape, refusing unknown keys: the names of the fields read, in order.
  bool refuse_unknown_ = false;
  std::vector<std::string> known_;
  // Describing instead of reading (the second constructor).
  TsTypes* types_ = nullptr;
  std::vector<TsMember>* described_ = nullptr;
};

// An input record's TypeScript type, under its record_name, as its read function (or its field
// table) reads it.
template <ReadableRecord T>
struct TsInputRecord<T> {
  static constexpr bool declared = true;
  static std::string declare(TsTypes& types) {
    return types.record(std::string(T::record_name), [](TsTypes& t) {
      std::vector<TsMember> members;
      RecordReader reader(t, members);
      if constexpr (requires { T::read(reader); })
        (void)T::read(reader);
      else
        (void)T::fields().read(reader);
      return members;
    });
  }
};

// Reads a JSON value as the record T, its own unknown keys handled as `unknown_keys` says (its
// fields' records as unknown_keys_here() says); throws DecodeError with the reader's message.
template <ReadableRecord T>
T read_record(const Json& value, UnknownKeys unknown_keys) {
  RecordReader reader(value, T::record_name, unknown_keys);
  T out = [&] {
    if constexpr (requires { T::read(reader); })
      return T::read(reader);
    else
      return T::fields().read(reader);
  }();
  reader.finish();
  return out;
}

// Reads a JSON value as T; throws DecodeError with the reader's message.
template <class T>
T read_value(const Json& value) {
  using namespace reader_detail;
  if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) fail_invalid_type(value, "a boolean");
    return value.get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) fail_invalid_type(value, "a string");
    return value.get_ref<const std::string&>();
  } else if constexpr (std::is_same_v<T, SecretText>) {
    if (!value.is_string()) throw DecodeError("invalid type: " + describe_json_kind(value) + ", expected a string");
    return SecretText{value.get_ref<const std::string&>()};
  } else if constexpr (std::is_same_v<T, Money>) {
    return Money(read_value<int64_t>(value));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return static_cast<T>(
        read_signed(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), integer_name<T>()));
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    return static_cast<T>(read_unsigned(value, std::numeric_limits<T>::max(), integer_name<T>()));
  } else if constexpr (is_optional<T>::value) {
    if (value.is_null()) return std::nullopt;
    return T(read_value<typename T::value_type>(value));
  } else if constexpr (is_vector<T>::value) {
    // A byte list the page channel kept as its bytes while reading the message (desktop/page_scripts.h).
    if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
      if (value.is_binary()) return T(value.get_binary().begin(), value.get_binary().end());
    }
    if (!value.is_array()) fail_invalid_type(value, "a sequence");
    T out;
    out.reserve(value.size());
    for (const Json& element : value) out.push_back(read_value<typename T::value_type>(element));
    return out;
  } else if constexpr (ReadableRecord<T>) {
    return read_record<T>(value, unknown_keys_here());
  } else {
    static_assert(sizeof(T) == 0, "no JSON reader for this type");
  }
}

}  // namespace varqesh
