// The TypeScript type of a C++ value as the command channel writes it, for the page's command
// contract (dispatch/contract.h writes ui/src/contract/commands.ts from the command table).
//
//   int64_t (and every integer), Money -> number     std::string -> string    bool -> boolean
//   std::optional<T> -> T | null               std::vector<T> -> T[]     std::pair<A, B> -> [A, B]
//   Json, JsonText -> unknown (the declaration names the shape, CommandEntry::answers)
//
// A record is declared once under its own name and referred to by it. What declares it is one of
// the two traits below, specialised where the records' kinds are defined: TsOutputRecord<T> for
// what is answered, by the output records' field tables (db/record_fields.h), and TsInputRecord<T>
// for what is sent, by the input records' read functions (records/reader.h). A type that states its
// own shape has `static std::string ts_declare(TsTypes&)` (the answers written as text: a page of
// rows, a map of counts). Any other type is `unknown`, and the command that takes or answers it is
// counted untyped.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/json.h"
#include "util/json_text.h"
#include "util/money.h"
#include "util/type_traits.h"

namespace varqesh {

// One member of a declared record: `key: type` (`key?: type` when it may be left out).
struct TsMember {
  std::string key;
  std::string type;
  bool optional = false;
};

// The declared records of one contract, by name, and whether the types written since the last
// reset() reached an `unknown`.
class TsTypes {
 public:
  struct Declared {
    std::vector<TsMember> members;
    bool untyped = false;
  };

  // The record `name`, declared with the members `members(*this)` gives on its first use.
  template <class Members>
  std::string record(const std::string& name, Members&& members) {
    auto it = declared_.find(name);
    if (it != declared_.end()) {
      untyped_ = untyped_ || it->second.untyped;
      return name;
    }
    declared_.emplace(name, Declared{});  // a record that holds itself refers to its name
    const bool outer = untyped_;
    untyped_ = false;
    std::vector<TsMember> written = members(*this);
    Declared& d = declared_[name];
    d.members = std::move(written);
    d.untyped = untyped_;
    untyped_ = outer || d.untyped;
    return name;
  }

  // `unknown`, noted.
  std::string unknown() {
    untyped_ = true;
    return "unknown";
  }

  bool untyped() const { return untyped_; }
  void reset() { untyped_ = false; }

  // Whether the types written now are what the page sends (a command's parameters) or what it is
  // answered. A record that is both read from a command's arguments and answered (a contact's bank
  // account) is declared under its input name in the one and its output name in the other.
  void describe_input(bool input) { input_ = input; }
  bool describing_input() const { return input_; }
  const std::map<std::string, Declared>& declared() const { return declared_; }

 private:
  std::map<std::string, Declared> declared_;
  bool untyped_ = false;
  bool input_ = false;
};

using TsTypeFn = std::string (*)(TsTypes&);

// How a record is declared, as an answer and as what the page sends: `declare(TsTypes&)` gives its
// name once it is declared. Unspecialised: not a record of that kind.
template <class T, class = void>
struct TsOutputRecord {
  static constexpr bool declared = false;
};
template <class T, class = void>
struct TsInputRecord {
  static constexpr bool declared = false;
};

namespace ts_detail {

using traits::is_optional;
using traits::is_pair;
using traits::is_vector;

// The type in brackets where a suffix would bind to its last part only ("(string | null)[]").
inline std::string grouped(const std::string& type) {
  return type.find(' ') == std::string::npos ? type : "(" + type + ")";
}

}  // namespace ts_detail

template <class T>
std::string ts_type(TsTypes& types) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, bool>) {
    return "boolean";
  } else if constexpr (std::is_arithmetic_v<V> || std::is_same_v<V, Money>) {
    return "number";
  } else if constexpr (std::is_same_v<V, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<V, Json> || std::is_same_v<V, JsonText>) {
    return types.unknown();
  } else if constexpr (ts_detail::is_optional<V>::value) {
    return ts_type<typename V::value_type>(types) + " | null";
  } else if constexpr (std::is_same_v<V, std::vector<uint8_t>>) {
    return "number[]";
  } else if constexpr (ts_detail::is_vector<V>::value) {
    return ts_detail::grouped(ts_type<typename V::value_type>(types)) + "[]";
  } else if constexpr (ts_detail::is_pair<V>::value) {
    return "[" + ts_type<typename V::first_type>(types) + ", " + ts_type<typename V::second_type>(types) + "]";
  } else if constexpr (requires {
                         { V::ts_declare(types) } -> std::convertible_to<std::string>;
                       }) {
    return V::ts_declare(types);
  } else if constexpr (TsOutputRecord<V>::declared || TsInputRecord<V>::declared) {
    if constexpr (TsOutputRecord<V>::declared && TsInputRecord<V>::declared) {
      return types.describing_input() ? TsInputRecord<V>::declare(types) : TsOutputRecord<V>::declare(types);
    } else if constexpr (TsOutputRecord<V>::declared) {
      return TsOutputRecord<V>::declare(types);
    } else {
      return TsInputRecord<V>::declare(types);
    }
  } else {
    return types.unknown();
  }
}

// The answers written as text name their shape with these (CommandEntry::answers).
// A list of T.
template <class T>
struct TsListOf {
  static std::string ts_declare(TsTypes& types) { return ts_detail::grouped(ts_type<T>(types)) + "[]"; }
};
// T, or null.
template <class T>
struct TsOrNull {
  static std::string ts_declare(TsTypes& types) { return ts_type<T>(types) + " | null"; }
};
// One page of a list: {"rows":[...],"total":N}.
template <class Row>
struct TsPageOf {
  static std::string ts_declare(TsTypes& types) {
    return "{ rows: " + ts_detail::grouped(ts_type<Row>(types)) + "[]; total: number }";
  }
};
// An object of T under keys the answer chooses (ids, names).
template <class T>
struct TsMapOf {
  static std::string ts_declare(TsTypes& types) { return "Record<string, " + ts_type<T>(types) + ">"; }
};

}  // namespace varqesh
