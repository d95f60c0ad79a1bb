// The JSON value reader: the descriptions of found values in its messages, whole-number reading
// into each integer type's range, and the field bookkeeping of RecordReader for both record shapes.
#include "records/reader.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/text.h"

namespace varqesh {

namespace {

// A real written the way the messages show it: the shortest digits that read back to the same
// value, in plain positional notation (no exponent), with ".0" when there is no fraction.
std::string format_real(double d) {
  // Only a value built in code can be one of these; parsed JSON holds finite numbers.
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  // Without a precision, to_chars writes the shortest digits that read back to d. The longest such
  // text is 24 characters, so it fits the buffer.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // sci is [-]D[.DDD]e[+-]XX
  std::string out;
  size_t i = 0;
  if (sci[0] == '-') {
    out.push_back('-');
    i = 1;
  }
  const size_t e = sci.find('e');
  std::string digits;
  for (size_t k = i; k < e; ++k) {
    if (sci[k] != '.') digits.push_back(sci[k]);
  }
  // stoi accepts the leading plus sign, so "+03" gives 3.
  const int exp = std::stoi(sci.substr(e + 1));
  // The value is 0.digits * 10^(exp + 1).
  const int point = exp + 1;  // digits before the decimal point
  // 0.05 is 5e-02: point is -1, so one zero goes between "0." and the digit. For 0.5 point is 0
  // and no zero is added.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    // 1000 is 1e+03: digits is "1" and point is 4, so three zeros follow and the text is "1000.0".
    // Zero itself comes out as "0.0".
    out += digits;
    out.append(static_cast<size_t>(point) - digits.size(), '0');
    out += ".0";
  } else {
    // 1234.5 is 1.2345e+03: point is 4, which splits "12345" into "1234" and "5".
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  }
  return out;
}

std::string quote_text(const std::string& s) {
  std::string out = "\"";
  // The bytes are taken as unsigned so that those of a UTF-8 sequence (0x80 and up) fall outside
  // the control range below and are copied unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += '"';
  return out;
}

// For a number of the right kind that is out of range; a value of the wrong kind goes to
// fail_invalid_type instead.
[[noreturn]] void fail_invalid_value(const Json& value, const char* expected) {
  throw DecodeError("invalid value: " + describe_json_value(value) + ", expected " + expected);
}

}  // namespace

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<int64_t>()) + "`";
    // The parser stores non-negative integers in this form, and reading them as uint64_t keeps
    // those above the int64_t maximum from turning negative.
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + format_real(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + quote_text(quoted_input(value.get_ref<const std::string&>()));
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      return "null";
  }
  return "null";
}

std::string describe_json_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer";
    case Json::value_t::number_float:
      return "floating point";
    case Json::value_t::string:
      return "string";
    default:
      return describe_json_value(value);  // null, sequence, map, byte array: no value to hide
  }
}

void fail_invalid_type(const Json& value, std::string_view expected) {
  throw DecodeError("invalid type: " + describe_json_value(value) + ", expected " + std::string(expected));
}

namespace reader_detail {

// Reads a whole number within min..max. The unsigned branch checks no lower bound and casts max to
// unsigned, so min must not be above zero and max must not be negative.
int64_t read_signed(const Json& value, int64_t min, int64_t max, const char* name) {
  // This test must come first: is_number_integer is also true for unsigned values, and reading
  // 2^63 as int64_t would wrap before the range check.
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(max)) fail_invalid_value(value, name);
    return static_cast<int64_t>(u);
  }
  if (value.is_number_integer()) {
    const int64_t i = value.get<int64_t>();
    if (i < min || i > max) fail_invalid_value(value, name);
    return i;
  }
  // A real is refused even when it has no fraction: 5.0 fails with an invalid type message.
  fail_invalid_type(value, name);
}

uint64_t read_unsigned(const Json& value, uint64_t max, const char* name) {
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u > max) fail_invalid_value(value, name);
    return u;
  }
  if (value.is_number_integer()) {
    const int64_t i = value.get<int64_t>();
    // The sign is checked before the cast, since -1 would become the largest uint64_t and pass
    // when max is that value.
    if (i < 0 || static_cast<uint64_t>(i) > max) fail_invalid_value(value, name);
    return static_cast<uint64_t>(i);
  }
  fail_invalid_type(value, name);
}

}  // namespace reader_detail

namespace {

// The environment is read once, on the first call; later changes to the variable have no effect,
// and only the exact text "1" turns the switch on.
std::atomic<bool>& strict_switch() {
  static std::atomic<bool> on = [] {
    const char* value = std::getenv("VARQESH_STRICT_INPUTS");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return on;
}

// A count rather than a flag, so closing an inner scope leaves the outer one open. It is kept per
// thread: a scope must end on the thread that opened it and does not affect readers on others.
thread_local int open_input_scopes = 0;

}  // namespace

bool strict_inputs() { return strict_switch().load(); }

// Returns the previous setting, so a caller can put it back afterwards.
bool set_strict_inputs(bool on) { return strict_switch().exchange(on); }

InputRecordScope::InputRecordScope() { ++open_input_scopes; }

InputRecordScope::~InputRecordScope() { --open_input_scopes; }

UnknownKeys unknown_keys_here() {
  return open_input_scopes > 0 && strict_inputs() ? UnknownKeys::Refuse : UnknownKeys::Skip;
}

namespace {

// A static object, so a reader may go on referring to it after the call returns.
const Json& empty_object() {
  static const Json value = Json::object();
  return value;
}

}  // namespace

RecordReader::RecordReader(const Json& value, std::string_view record_name, UnknownKeys unknown_keys)
    : value_(value), record_name_(record_name) {
  if (value.is_array()) {
    is_array_ = true;
  } else if (!value.is_object()) {
    fail_invalid_type(value, "struct " + std::string(record_name));
  } else {
    // Set for objects only: array elements have no keys, so there is nothing unknown to refuse.
    refuse_unknown_ = unknown_keys == UnknownKeys::Refuse;
  }
}

// A reader without input: its value is the empty object, so locate finds nothing. It keeps
// pointers to both arguments, which must outlive it.
RecordReader::RecordReader(TsTypes& types, std::vector<TsMember>& described)
    : value_(empty_object()), record_name_(""), types_(&types), described_(&described) {}

// Finds the input for the next field, or null when it is absent. A member that is present with the
// value null still gives a pointer, so the two cases stay distinct.
const Json* RecordReader::locate(std::string_view name) {
  if (is_array_) {
    // In an array the name is ignored and field_count_ is the position, so fields must be read in
    // the order of the elements.
    return field_count_ < value_.size() ? &value_[field_count_] : nullptr;
  }
  // Member lookup by exact key; a key that names no field is never looked at.
  for (auto it = value_.begin(); it != value_.end(); ++it) {
    if (it.key() == name) return &it.value();
  }
  return nullptr;
}

void RecordReader::note_missing(std::string_view name, Presence presence) {
  if (presence == Presence::Defaulted) return;
  if (is_array_) {
    // Only the first problem in field order counts: an array that ends after an already failed
    // field is not reported as short.
    if (!failed_in_order_) {
      failed_in_order_ = true;
      short_ = true;
    }
    return;
  }
  // The first required field found missing, in reading order, is the one kept for the message.
  if (presence == Presence::Required && !missing_field_) missing_field_ = std::string(name);
}

// Records the failure without throwing; finish throws it once the fields have been read.
void RecordReader::note_failure(std::string_view name, const char* message) {
  if (is_array_) {
    failed_in_order_ = true;
    failure_ = message;
    return;
  }
  // Members are visited in ascending byte order of their keys: the lowest failing key wins.
  if (!failed_key_ || std::string_view(*failed_key_) > name) {
    failed_key_ = std::string(name);
    failure_ = message;
  }
}

// Treats the lowest key not in known_ as one more failure. It must run after every field has been
// read, or a valid key would still count as unknown.
void RecordReader::note_unknown_keys() {
  const std::string* lowest = nullptr;
  for (auto it = value_.begin(); it != value_.end(); ++it) {
    if (std::find(known_.begin(), known_.end(), it.key()) != known_.end()) continue;
    if (lowest == nullptr || it.key() < *lowest) lowest = &it.key();
  }
  // The lower key wins between a bad value and an unknown key: a failed "amount" hides an unknown
  // "bank", but a failed "date" gives way to it.
  if (lowest == nullptr || (failed_key_ && *failed_key_ < *lowest)) return;
  std::string message = "unknown field `" + quoted_input(*lowest) + "`, ";
  if (known_.empty()) {
    message += "there are no fields";
  } else {
    message += known_.size() == 1 ? "expected " : "expected one of ";
    for (size_t i = 0; i < known_.size(); ++i) {
      if (i > 0) message += ", ";
      message += "`" + known_[i] + "`";
    }
  }
  message += " in struct " + std::string(record_name_);
  failed_key_ = *lowest;
  failure_ = std::move(message);
}

// Throws the one problem chosen from those recorded while reading. A record's read has to end with
// this call, or the recorded failures are lost.
void RecordReader::finish() {
  if (is_array_) {
    // short_ is set only when no earlier field had failed, so it goes first. With two elements for
    // three required fields, the text says length 2 and 3 elements.
    if (short_) {
      throw DecodeError("invalid length " + std::to_string(value_.size()) + ", expected struct " +
                        std::string(record_name_) + " with " + std::to_string(field_count_) + " elements");
    }
    if (failed_in_order_) throw DecodeError(failure_);
    // Surplus elements are reported only when every field was read without a failure.
    if (value_.size() > field_count_) {
      throw DecodeError("invalid length " + std::to_string(value_.size()) + ", expected fewer elements in array");
    }
    return;
  }
  // Unknown keys are merged into failed_key_ before it is tested. A missing field comes last, so
  // it is named only when no key that is present was refused.
  if (refuse_unknown_) note_unknown_keys();
  if (failed_key_) throw DecodeError(failure_);
  if (missing_field_) throw DecodeError("missing field `" + *missing_field_ + "`");
}

}  // namespace varqesh
