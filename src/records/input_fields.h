// An input record's fields written once: one table of (key, member, presence) per record, in the
// order that fixes its array shape, and everything else derived from it:
//   - its reading (records/reader.h): each field read in the table's order with the reader's own
//     rules and messages, so the "struct X with N elements" of a short array is the table's length;
//   - the columns its rows are stored under: the column lists of an INSERT and an UPDATE with one
//     named parameter per column (`:column`), and the values bound to them, each field's value in its
//     stored form;
//   - what a field is, for code written from the records (the page's types): its key, its C++ type,
//     its TypeScript type and whether the key may be left out.
//
//   struct ImprestPeriodInput {
//     static constexpr std::string_view record_name = "ImprestPeriodInput";
//     std::optional<std::string> period_number;
//     std::string title;
//     int64_t cap_amount = 0;
//     std::vector<std::string> phones;
//     static const InputTable<ImprestPeriodInput>& fields();
//   };
//
//   const InputTable<ImprestPeriodInput>& ImprestPeriodInput::fields() {
//     using I = ImprestPeriodInput;
//     static const InputTable<I> table({
//         input<&I::period_number>("period_number").unstored(),  // the statement stores its own
//         input<&I::title>("title", store_trimmed),              // stored trimmed
//         input<&I::cap_amount>("cap_amount"),                   // stored as it is
//         defaulted(input<&I::phones>("phones", store_phones)),  // may be left out: empty
//     });
//     return table;
//   }
//
//   read_value<ImprestPeriodInput>(json);      // the reader finds fields() and reads by it
//   const InputTable<I>& t = I::fields();
//   conn.execute(t.insert_sql("imprest_periods", {{"period_number"}, {"created_at", "datetime('now')"}}),
//                t.params(input).set("period_number", number));
//
// A field's presence comes from its member's type: a std::optional member is optional (absent or
// null: none), any other is required; `defaulted(...)` makes either kind one that may be left out
// (in the array shape: at the end), taking the member type's empty value. A field is stored under
// the column of its key unless given another (`.column("other")`) or none (`.unstored()`: the record
// reads it and the statement, if any, stores a value of its own making). Its stored value is the
// member as it is, or what the field's store function makes of it (or `.stored_by(f)` of the whole
// record). A list or a record has no column type: a table that stores one without a store function
// fails (std::logic_error) once it writes a statement; a table that is only read needs none.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/sqlite.h"
#include "records/reader.h"
#include "util/money.h"
#include "util/ts_type.h"
#include "util/type_traits.h"

namespace varqesh {

enum class InputPresence {
  Required,   // the key must be there (in the array shape, its element)
  Optional,   // absent or null gives none; in the array shape its element is needed, as null
  Defaulted,  // may be left out, giving the member type's empty value; given, it holds a value
};

namespace input_fields_detail {

using traits::member_of;

// The type's name in C++; a record is named by its record_name.
template <class T>
struct type_names {
  static std::string cpp() {
    if constexpr (std::is_same_v<T, int64_t>)
      return "int64_t";
    else if constexpr (std::is_same_v<T, int32_t>)
      return "int32_t";
    else if constexpr (std::is_same_v<T, uint8_t>)
      return "uint8_t";
    else if constexpr (std::is_same_v<T, uint16_t>)
      return "uint16_t";
    else if constexpr (std::is_same_v<T, uint32_t>)
      return "uint32_t";
    else if constexpr (std::is_same_v<T, uint64_t>)
      return "uint64_t";
    else if constexpr (std::is_same_v<T, bool>)
      return "bool";
    else if constexpr (std::is_same_v<T, std::string>)
      return "std::string";
    else if constexpr (std::is_same_v<T, SecretText>)
      return "SecretText";
    else if constexpr (std::is_same_v<T, Json>)
      return "Json";
    else if constexpr (ReadableRecord<T>)
      return std::string(T::record_name);
    else
      static_assert(sizeof(T) == 0, "no type name for this type");
  }
  static std::string_view record() {
    if constexpr (ReadableRecord<T>)
      return T::record_name;
    else
      return {};
  }
};
template <class T>
struct type_names<std::optional<T>> {
  static std::string cpp() { return "std::optional<" + type_names<T>::cpp() + ">"; }
  static std::string_view record() { return type_names<T>::record(); }
};
template <class T>
struct type_names<std::vector<T>> {
  static std::string cpp() { return "std::vector<" + type_names<T>::cpp() + ">"; }
  static std::string_view record() { return type_names<T>::record(); }
};

// Whether a member of this type binds to a column as it is.
template <class T>
constexpr bool storable_as_is = std::is_same_v<T, int64_t> || std::is_same_v<T, std::string> ||
                                std::is_same_v<T, bool> || std::is_same_v<T, std::optional<int64_t>> ||
                                std::is_same_v<T, std::optional<std::string>> || std::is_same_v<T, std::optional<bool>>;

// A store function of any member type, kept as one pointer type and turned back into its own by the
// field that knows it.
using AnyFunction = void (*)();

// Throws std::logic_error: the table has two fields of one key, or two of one column.
void check_distinct(const std::vector<const char*>& names, const char* what);
// Throws std::logic_error: the field has neither a column type nor a store function.
[[noreturn]] void throw_not_storable(const char* key);
// Throws std::logic_error: a field marked as an amount holds no integer.
[[noreturn]] void throw_not_an_amount(const char* key);

}  // namespace input_fields_detail

template <class R>
struct InputField {
  const char* key;
  const char* column_name;  // nullptr: the table does not store it
  InputPresence presence;
  void (*read_field)(R& record, RecordReader& r, const char* key, InputPresence presence);
  SqlValue (*stored_value)(const R& record, input_fields_detail::AnyFunction store);
  input_fields_detail::AnyFunction store;  // nullptr: the member as it is
  bool storable_as_is;                     // the member's type has a column type
  std::string (*cpp_type_of)();
  std::string (*ts_type_of)(TsTypes& types);
  std::string_view (*record_of)();
  void (*ceiling_of)(const R& record);  // the member's money ceiling check; nullptr: the member holds no integer
  bool amount = false;                  // the table's check_money_ceilings checks it (see amount_field)

  // The member's C++ type: "int64_t", "std::optional<std::string>", "std::vector<BankAccount>".
  std::string cpp_type() const { return cpp_type_of(); }
  // Its TypeScript type as util/ts_type.h writes it: int64_t "number", std::string "string", bool
  // "boolean", std::optional<T> "T | null", std::vector<T> "T[]", a record its record_name (declared
  // in `types`, with the records it holds).
  std::string ts_type(TsTypes& types) const { return ts_type_of(types); }
  std::string ts_type() const {
    TsTypes types;
    return ts_type_of(types);
  }
  // Whether the key may be left out of an object (`key?:` in TypeScript): optional and defaulted.
  bool key_optional() const { return presence != InputPresence::Required; }
  // The record_name of the record the member holds (itself, or in a list or an optional), or "".
  std::string_view nested_record() const { return record_of(); }

  // The field stored under another column.
  InputField column(const char* name) const {
    InputField f = *this;
    f.column_name = name;
    return f;
  }
  // The field stored in the form `store` makes of the whole record (a value that hangs on another
  // field, as an account's bank fields on its type).
  InputField stored_by(SqlValue (*store_record)(const R& record)) const {
    InputField f = *this;
    f.store = reinterpret_cast<input_fields_detail::AnyFunction>(store_record);
    f.stored_value = [](const R& record, input_fields_detail::AnyFunction fn) {
      return reinterpret_cast<SqlValue (*)(const R&)>(fn)(record);
    };
    return f;
  }
  // The field, an amount that the money ceiling holds (InputTable::check_money_ceilings).
  InputField amount_field() const {
    if (ceiling_of == nullptr) input_fields_detail::throw_not_an_amount(key);
    InputField f = *this;
    f.amount = true;
    return f;
  }
  // The field read but not stored by the table.
  InputField unstored() const {
    InputField f = *this;
    f.column_name = nullptr;
    return f;
  }
};

// A field of the member under `key`, stored under the column of that name, as it is or in the form
// `store` makes of it. R names the record where the member is one it inherits
// (`input<&CashflowInput::amount, ExpenseInput>("amount")`).
template <auto Member, class R = typename input_fields_detail::member_of<decltype(Member)>::record>
InputField<R> input(
    const char* key,
    SqlValue (*store)(const typename input_fields_detail::member_of<decltype(Member)>::type&) = nullptr) {
  using namespace input_fields_detail;
  using T = typename member_of<decltype(Member)>::type;
  using Store = SqlValue (*)(const T&);
  return InputField<R>{
      key,
      key,
      reader_detail::is_optional<T>::value ? InputPresence::Optional : InputPresence::Required,
      [](R& record, RecordReader& r, const char* k, InputPresence presence) {
        if (presence == InputPresence::Defaulted) {
          record.*Member = r.defaulted<T>(k);
        } else if constexpr (reader_detail::is_optional<T>::value) {
          record.*Member = r.optional<typename T::value_type>(k);
        } else {
          record.*Member = r.required<T>(k);
        }
      },
      [](const R& record, AnyFunction fn) -> SqlValue {
        if (fn != nullptr) return reinterpret_cast<Store>(fn)(record.*Member);
        if constexpr (storable_as_is<T>) {
          return SqlValue(record.*Member);
        } else {
          return SqlValue();  // never: the table refuses such a field without a store function
        }
      },
      reinterpret_cast<AnyFunction>(store),
      storable_as_is<T>,
      &type_names<T>::cpp,
      &ts_type<T>,
      &type_names<T>::record,
      [] {
        void (*check)(const R&) = nullptr;
        if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, std::optional<int64_t>>)
          check = [](const R& record) { check_money_ceiling(record.*Member); };
        return check;
      }(),
  };
}

// The field, made one that may be left out (in the array shape: at the end); it then takes the
// member type's empty value (an empty list, none for an optional).
template <class R>
InputField<R> defaulted(InputField<R> f) {
  f.presence = InputPresence::Defaulted;
  return f;
}

// Stored forms many inputs share: a required text trimmed of white space, an optional text trimmed
// with a blank one stored as NULL (util/text.h).
SqlValue store_trimmed(const std::string& text);
SqlValue store_cleaned(const std::optional<std::string>& text);

// A column an INSERT or UPDATE writes besides the table's fields: a value of the statement's own
// making, bound under its name (`{"created_by"}` is `created_by = :created_by`), or an SQL expression
// (`{"expense_day", "record_day(:expense_date)"}`, `{"type", "'customer'"}`).
struct StatementColumn {
  StatementColumn(const char* column) : column(column), value(std::string(":") + column) {}
  StatementColumn(std::string column) : column(column), value(":" + column) {}
  StatementColumn(std::string column, std::string value) : column(std::move(column)), value(std::move(value)) {}
  std::string column;
  std::string value;
};

template <class R>
class InputTable {
 public:
  // The fields in the order that fixes the record's array shape.
  explicit InputTable(std::vector<InputField<R>> fields) : fields_(std::move(fields)) {
    std::vector<const char*> keys;
    for (const InputField<R>& f : fields_) {
      keys.push_back(f.key);
      if (f.column_name == nullptr) continue;
      if (f.store == nullptr && !f.storable_as_is && unstorable_ == nullptr) unstorable_ = f.key;
      columns_.push_back(f.column_name);
    }
    input_fields_detail::check_distinct(keys, "key");
    input_fields_detail::check_distinct(columns_, "column");
  }
  InputTable(const InputTable&) = delete;
  InputTable& operator=(const InputTable&) = delete;

  const std::vector<InputField<R>>& fields() const { return fields_; }
  size_t size() const { return fields_.size(); }
  // The stored fields' columns, in the table's order.
  const std::vector<const char*>& columns() const { return columns_; }

  // Throws AppError(kAmountTooLargeText) when a field marked as an amount (amount_field) holds a
  // magnitude above the money ceiling (util/money.h); an absent optional amount passes. Every amount
  // refuses with the one text, so the first in the table's order is the one that answers.
  void check_money_ceilings(const R& record) const {
    for (const InputField<R>& f : fields_)
      if (f.amount) f.ceiling_of(record);
  }

  // Reads every field, in the table's order (see records/reader.h).
  R read(RecordReader& r) const {
    R record{};
    for (const InputField<R>& f : fields_) f.read_field(record, r, f.key, f.presence);
    return record;
  }

  // "INSERT INTO table (c1, ..., extra) VALUES (:c1, ..., extra's values)": the stored fields'
  // columns, then the extra ones.
  std::string insert_sql(std::string_view table, const std::vector<StatementColumn>& extra = {}) const {
    check_storable();
    std::string names, values;
    auto add = [&](std::string_view column, std::string_view value) {
      if (!names.empty()) {
        names += ", ";
        values += ", ";
      }
      names += column;
      values += value;
    };
    for (const char* c : columns_) add(c, std::string(":") + c);
    for (const StatementColumn& c : extra) add(c.column, c.value);
    return "INSERT INTO " + std::string(table) + " (" + names + ") VALUES (" + values + ")";
  }

  // "UPDATE table SET c1 = :c1, ..., extra WHERE where": the stored fields' columns, then the extra
  // ones; `where` names its own parameters (`id = :id`).
  std::string update_sql(std::string_view table, const std::vector<StatementColumn>& extra,
                         std::string_view where) const {
    check_storable();
    std::string sets;
    auto add = [&](std::string_view column, std::string_view value) {
      if (!sets.empty()) sets += ", ";
      sets += column;
      sets += " = ";
      sets += value;
    };
    for (const char* c : columns_) add(c, std::string(":") + c);
    for (const StatementColumn& c : extra) add(c.column, c.value);
    return "UPDATE " + std::string(table) + " SET " + sets + " WHERE " + std::string(where);
  }

  // The stored value of each stored field under its column's name; the statement's own values are
  // added with set().
  NamedParams params(const R& record) const {
    check_storable();
    NamedParams out;
    for (const InputField<R>& f : fields_) {
      if (f.column_name == nullptr) continue;
      out.set(f.column_name, f.stored_value(record, f.store));
    }
    return out;
  }

 private:
  // Throws std::logic_error when a stored field has neither a column type nor a store function: a
  // record that is only read (a query) is never stored, and needs none.
  void check_storable() const {
    if (unstorable_ != nullptr) input_fields_detail::throw_not_storable(unstorable_);
  }

  std::vector<InputField<R>> fields_;
  std::vector<const char*> columns_;
  const char* unstorable_ = nullptr;  // the first stored field that cannot be stored
};

}  // namespace varqesh
