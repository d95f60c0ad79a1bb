// A record's fields written once: one table of (key, member, column) per record, in the record's
// declared key order, and everything else derived from it:
//   - its JSON form (to_json: every key in declared order, an absent optional as null);
//   - its JSON text written straight from the record or from a statement's rows, in the key order
//     of the channel the answer goes to (answer_key_order, util/json_text.h: declared for the page's
//     channel, ascending for the LAN), with no JSON value in between: the lists that grow without
//     bound are answered this way;
//   - its row reader, which reads each field from the statement's column of that name.
// A read that no record's table fits (a sum, a worked-out condition, a fold that keeps part of a row)
// names its statement's columns once in a SelectColumns list instead (below), which writes the
// SELECT list and gives each column's position at compile time.
//
//   const RecordTable<NotificationRow>& notification_fields() {
//     using N = NotificationRow;
//     static const RecordTable<N> table({field<&N::id>("id"), field<&N::level>("level"), ...});
//     return table;
//   }
//   conn.query_rows(sql, params, notification_fields().reader());
//   query_json_rows(conn, sql, params, notification_fields());
//
// A field's column defaults to its key; name another where the statement's column is called
// otherwise (`field<&InvoiceAllocation::amount>("amount", "payment_amount")`), or give a computed
// column its key with AS in the SQL. Columns are looked up by name once per statement, never per row:
// the text writer before its first step, a reader on the first row it is given. A column that is
// missing from the statement, or that it holds twice, is a mistake in the program and throws
// std::logic_error, never AppError (a collected read would take an AppError for one unreadable row and
// leave every row out without a word). A value that does not read fails with the row kit's own text,
// naming the column's index and name, exactly as reading it by position would.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/sqlite.h"
#include "util/json.h"
#include "util/json_text.h"
#include "util/ts_type.h"
#include "util/type_traits.h"

namespace varqesh {

// How a column is read, from the type of the member it fills: as Row reads it (a NULL or another type
// in a required column fails, a text must be UTF-8). Parsed: an optional text that the field's own
// function turns into its member (see parsed_field). Flag32: a flag stored as a 32-bit integer, true
// when not 0 (a value beyond 32 bits fails the row).
enum class ColumnRead { Integer, OptionalInteger, Text, OptionalText, Flag, OptionalFlag, Parsed, Flag32 };

template <class R>
struct FieldOf {
  const char* key;
  const char* column;  // nullptr: the field is not read from a row
  ColumnRead read;
  void (*from_row)(R& record, const Row& row, int position);
  Json (*value)(const R& record);
  void (*append)(std::string& out, const R& record, KeyOrder order);
  bool read_first;  // read from a row ahead of the other fields (see read_first)
  TsTypeFn ts;      // the field's TypeScript type in the page's command contract; null: unknown
};

namespace record_fields_detail {

using traits::member_of;

template <class T>
struct column_of;
template <>
struct column_of<int64_t> {
  static constexpr ColumnRead read = ColumnRead::Integer;
  static int64_t get(const Row& row, int i) { return row.integer(i); }
};
template <>
struct column_of<std::optional<int64_t>> {
  static constexpr ColumnRead read = ColumnRead::OptionalInteger;
  static std::optional<int64_t> get(const Row& row, int i) { return row.opt_integer(i); }
};
template <>
struct column_of<Money> {
  static constexpr ColumnRead read = ColumnRead::Integer;
  static Money get(const Row& row, int i) { return row.integer(i); }
};
template <>
struct column_of<std::optional<Money>> {
  static constexpr ColumnRead read = ColumnRead::OptionalInteger;
  static std::optional<Money> get(const Row& row, int i) {
    const std::optional<int64_t> v = row.opt_integer(i);
    return v ? std::optional<Money>(*v) : std::nullopt;
  }
};
template <>
struct column_of<std::string> {
  static constexpr ColumnRead read = ColumnRead::Text;
  static std::string get(const Row& row, int i) { return row.text(i); }
};
template <>
struct column_of<std::optional<std::string>> {
  static constexpr ColumnRead read = ColumnRead::OptionalText;
  static std::optional<std::string> get(const Row& row, int i) { return row.opt_text(i); }
};
template <>
struct column_of<bool> {
  static constexpr ColumnRead read = ColumnRead::Flag;
  static bool get(const Row& row, int i) { return row.flag(i); }
};
template <>
struct column_of<std::optional<bool>> {
  static constexpr ColumnRead read = ColumnRead::OptionalFlag;
  static std::optional<bool> get(const Row& row, int i) { return row.opt_flag(i); }
};

template <class T>
Json value_of(const T& v) {
  return Json(v);
}
template <class T>
requires requires(const T& t) { t.to_json(); }
Json value_of(const T& v) { return v.to_json(); }
template <class T>
Json value_of(const std::optional<T>& v) {
  return v ? value_of(*v) : Json(nullptr);
}
// A list of texts or numbers as a JSON array, a list of records as their JSON forms.
template <class T>
Json value_of(const std::vector<T>& v) {
  if constexpr (requires(const T& t) { t.to_json(); })
    return json_array(v);
  else
    return Json(v);
}

// The position of each named column in a statement with these column names, -1 for a field read
// from no column. Throws std::logic_error naming the column when the statement does not hold it
// exactly once.
std::vector<int> column_positions(const std::vector<const char*>& columns, const Row& row);

// `{"key":` for the first member of an object, `,"key":` for the others.
std::string member_head(const char* key, bool first);

// Steps the statement to its end and writes its rows as one JSON array: member i of each object is
// heads[i], then the column at positions[i] read as reads[i].
struct StreamedMember {
  const std::string* head;
  int position;
  ColumnRead read;
};
JsonText write_rows(Statement& stmt, const std::vector<StreamedMember>& members);

// Throws std::logic_error when two of the keys are equal.
void check_keys(const std::vector<const char*>& keys);
// Throws std::logic_error: the field of a text written from rows is read from no column.
[[noreturn]] void throw_no_column(const char* key);
// Throws std::logic_error: the field of a text written from rows is not read straight from its
// column (it is parsed, or read ahead of the others), so the text could not be what reading gives.
[[noreturn]] void throw_not_streamed(const char* key);
// Throws std::logic_error: a table with a finish step reads its records only through its reader.
[[noreturn]] void throw_finished_table();
// Throws std::logic_error: a statement gave its column list more or fewer texts than it has given columns.
[[noreturn]] void throw_given_columns();

}  // namespace record_fields_detail

// A field read from the column `column` (by default named as its key) and written under `key` as its
// member's type: an integer, a text, a flag, and an absent optional as null. R names the record
// where the member is one it inherits (`field<&Contact::name, Contact>("name")`).
template <auto Member, class R = typename record_fields_detail::member_of<decltype(Member)>::record>
FieldOf<R> field(const char* key, const char* column = nullptr) {
  using T = typename record_fields_detail::member_of<decltype(Member)>::type;
  using C = record_fields_detail::column_of<T>;
  return FieldOf<R>{
      key,
      column != nullptr ? column : key,
      C::read,
      [](R& record, const Row& row, int position) { record.*Member = C::get(row, position); },
      [](const R& record) { return record_fields_detail::value_of(record.*Member); },
      [](std::string& out, const R& record, KeyOrder) { append_json_value(out, record.*Member); },
      false,
      &ts_type<T>,
  };
}

// A field read from its column as an optional text that `Parse` turns into the member (a list the
// table keeps as JSON text), and written as the member's value: a list of texts or numbers as an
// array, a list of records as their JSON forms. Its rows are read into records, never written
// straight as text.
template <auto Member, auto Parse, class R = typename record_fields_detail::member_of<decltype(Member)>::record>
FieldOf<R> parsed_field(const char* key, const char* column = nullptr) {
  return FieldOf<R>{
      key,
      column != nullptr ? column : key,
      ColumnRead::Parsed,
      [](R& record, const Row& row, int position) { record.*Member = Parse(row.opt_text(position)); },
      [](const R& record) { return record_fields_detail::value_of(record.*Member); },
      [](std::string& out, const R& record, KeyOrder order) {
        append_json_tree(out, record_fields_detail::value_of(record.*Member), order);
      },
      false,
      &ts_type<typename record_fields_detail::member_of<decltype(Member)>::type>,
  };
}

// The field, read from a row ahead of the fields declared before it, so that when several of the
// row's columns do not read, its failure is the one the row reports.
template <class R>
FieldOf<R> read_first(FieldOf<R> f) {
  f.read_first = true;
  return f;
}

// A flag read from a column that holds a 32-bit integer: true when not 0, and a value beyond 32 bits
// fails the row with the row kit's text.
template <auto Member>
FieldOf<typename record_fields_detail::member_of<decltype(Member)>::record> flag32_field(const char* key,
                                                                                         const char* column = nullptr) {
  using R = typename record_fields_detail::member_of<decltype(Member)>::record;
  static_assert(std::is_same_v<typename record_fields_detail::member_of<decltype(Member)>::type, bool>);
  return FieldOf<R>{
      key,
      column != nullptr ? column : key,
      ColumnRead::Flag32,
      [](R& record, const Row& row, int position) { record.*Member = row.int32(position) != 0; },
      [](const R& record) { return Json(record.*Member); },
      [](std::string& out, const R& record, KeyOrder) { append_json_value(out, record.*Member); },
      false,
      &ts_type<bool>,
  };
}

// A field that no column fills: the record's reader (or its finish step) works it out, and the table
// writes it as its member's type (a list as its array, a record as its JSON form, and a table that
// only writes a record, never reads one, has only such fields).
template <auto Member>
FieldOf<typename record_fields_detail::member_of<decltype(Member)>::record> computed(const char* key) {
  using R = typename record_fields_detail::member_of<decltype(Member)>::record;
  return FieldOf<R>{
      key,
      nullptr,
      ColumnRead::Integer,
      nullptr,
      [](const R& record) { return record_fields_detail::value_of(record.*Member); },
      [](std::string& out, const R& record, KeyOrder order) {
        if constexpr (requires { append_json_value(out, record.*Member); })
          append_json_value(out, record.*Member);
        else
          append_json_tree(out, record_fields_detail::value_of(record.*Member), order);
      },
      false,
      &ts_type<typename record_fields_detail::member_of<decltype(Member)>::type>,
  };
}

// The last step of reading a record, for members that no single column read as its type can fill
// (a total kept exact in 128 bits, a value worked out from several columns): its columns are found by
// name with the fields' own, and `fill` gets their positions in the order listed here.
template <class R>
struct FinishStep {
  std::vector<const char*> columns;
  void (*fill)(R& record, const Row& row, const int* positions) = nullptr;
};

template <class R>
class RecordTable;

// A field that no row fills and that holds a list of records of another table (`Table()` gives
// it): written as their array in the outer record's key order, so a nested object carries its keys
// sorted on the LAN as the outer one does, and an empty list as null.
template <auto Member, auto Table>
FieldOf<typename record_fields_detail::member_of<decltype(Member)>::record> record_list_field(const char* key) {
  using R = typename record_fields_detail::member_of<decltype(Member)>::record;
  using L = typename record_fields_detail::member_of<decltype(Member)>::type;
  return FieldOf<R>{
      key,
      nullptr,
      ColumnRead::Integer,
      nullptr,
      [](const R& record) { return (record.*Member).empty() ? Json(nullptr) : json_array(record.*Member); },
      [](std::string& out, const R& record, KeyOrder order) {
        if ((record.*Member).empty())
          out += "null";
        else
          Table().append_json_array(out, record.*Member, order);
      },
      false,
      &ts_type<std::optional<L>>,
  };
}

// Reads a record from each row of one statement, every field from its column. The columns are found
// by name on the first row and kept: a reader serves one statement (take a new one for each read).
template <class R>
class RowReader {
 public:
  explicit RowReader(const RecordTable<R>& table) : table_(&table) {}

  R operator()(const Row& row) const {
    const std::vector<FieldOf<R>>& fields = table_->fields();
    if (!resolved_) {
      positions_ = record_fields_detail::column_positions(table_->read_columns(), row);
      resolved_ = true;
    }
    R record;
    for (const bool first : {true, false}) {
      for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].read_first == first && positions_[i] >= 0) fields[i].from_row(record, row, positions_[i]);
      }
    }
    if (table_->finish().fill != nullptr) table_->finish().fill(record, row, positions_.data() + fields.size());
    return record;
  }

 private:
  const RecordTable<R>* table_;
  mutable std::vector<int> positions_;
  mutable bool resolved_ = false;
};

template <class R>
class RecordTable {
 public:
  // The fields in the record's declared key order; the ascending order is made here once.
  explicit RecordTable(std::vector<FieldOf<R>> declared, FinishStep<R> finish = {})
      : fields_(std::move(declared)), finish_(std::move(finish)) {
    std::vector<const char*> keys;
    for (const FieldOf<R>& f : fields_) {
      keys.push_back(f.key);
      columns_.push_back(f.column);
    }
    read_columns_ = columns_;
    read_columns_.insert(read_columns_.end(), finish_.columns.begin(), finish_.columns.end());
    record_fields_detail::check_keys(keys);
    std::vector<size_t> order(fields_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    declared_ = heads(order);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return std::string_view(fields_[a].key) < std::string_view(fields_[b].key);
    });
    ascending_ = heads(order);
  }
  RecordTable(const RecordTable&) = delete;
  RecordTable& operator=(const RecordTable&) = delete;

  const std::vector<FieldOf<R>>& fields() const { return fields_; }
  // Each field's column, nullptr for one that no row fills.
  const std::vector<const char*>& columns() const { return columns_; }
  // The columns a row reader finds: the fields' columns, then those of the finish step.
  const std::vector<const char*>& read_columns() const { return read_columns_; }
  const FinishStep<R>& finish() const { return finish_; }

  // The record's JSON form: every key in declared order.
  Json to_json(const R& record) const {
    Json j = Json::object();
    // The keys are distinct (checked when the table is made): each member is appended, not first
    // looked for among those before it.
    Json::object_t& members = j.get_ref<Json::object_t&>();
    members.reserve(fields_.size());
    for (const FieldOf<R>& f : fields_) members.emplace_back(f.key, f.value(record));
    return j;
  }

  // Appends the record as one JSON object with its keys in the answer's order (answer_key_order),
  // byte for byte the compact dump of its JSON form (with its keys sorted, for KeyOrder::Ascending).
  void append_json(std::string& out, const R& record) const { append_json(out, record, answer_key_order()); }

  // Appends the records as one JSON array, in list order, each in the answer's key order.
  template <class Records>
  void append_json_array(std::string& out, const Records& records) const {
    append_json_array(out, records, answer_key_order());
  }

  // Steps the statement to its end and answers its rows as one JSON array of the record's text in
  // the answer's key order, read straight from the columns: the same keys, values and failures as
  // reading each row with reader() and writing the record. The first row that does not read, or a
  // failing step, fails the whole list: nothing partial is answered.
  JsonText rows_text(Statement& stmt) const { return rows_text(stmt, answer_key_order()); }

  // The same in a given key order: for a field that writes records nested in the one being written,
  // in the outer record's order.
  void append_json(std::string& out, const R& record, KeyOrder order) const {
    const std::vector<Head>& members = in(order);
    for (const Head& m : members) {
      out += m.head;
      fields_[m.field].append(out, record, order);
    }
    out += members.empty() ? "{}" : "}";
  }

  template <class Records>
  void append_json_array(std::string& out, const Records& records, KeyOrder order) const {
    out += '[';
    bool first = true;
    for (const R& record : records) {
      if (!first) out += ',';
      first = false;
      append_json(out, record, order);
    }
    out += ']';
  }

  JsonText rows_text(Statement& stmt, KeyOrder order) const {
    if (finish_.fill != nullptr) record_fields_detail::throw_finished_table();
    const std::vector<int> positions = record_fields_detail::column_positions(columns_, stmt.row());
    std::vector<record_fields_detail::StreamedMember> members;
    members.reserve(fields_.size());
    for (const Head& m : in(order)) {
      const FieldOf<R>& f = fields_[m.field];
      if (positions[m.field] < 0) record_fields_detail::throw_no_column(f.key);
      if (f.read == ColumnRead::Parsed || f.read_first) record_fields_detail::throw_not_streamed(f.key);
      members.push_back({&m.head, positions[m.field], f.read});
    }
    return record_fields_detail::write_rows(stmt, members);
  }

  // A row mapper for Connection::query_row, query_rows and collect_rows.
  RowReader<R> reader() const { return RowReader<R>(*this); }

  // The record's TypeScript members, in declared key order (the page's command contract).
  std::vector<TsMember> ts_members(TsTypes& types) const {
    std::vector<TsMember> out;
    out.reserve(fields_.size());
    for (const FieldOf<R>& f : fields_) out.push_back({f.key, f.ts != nullptr ? f.ts(types) : types.unknown(), false});
    return out;
  }

 private:
  struct Head {
    std::string head;
    size_t field;
  };

  std::vector<Head> heads(const std::vector<size_t>& order) const {
    std::vector<Head> out;
    out.reserve(order.size());
    for (const size_t i : order) out.push_back({record_fields_detail::member_head(fields_[i].key, out.empty()), i});
    return out;
  }
  const std::vector<Head>& in(KeyOrder order) const { return order == KeyOrder::Declared ? declared_ : ascending_; }

  std::vector<FieldOf<R>> fields_;
  FinishStep<R> finish_;
  std::vector<const char*> columns_;
  std::vector<const char*> read_columns_;
  std::vector<Head> declared_;
  std::vector<Head> ascending_;
};

// An output record's TypeScript type, declared under T::ts_name from its field table T::table(). A
// record whose table serves two shapes (the expense and income rows) is a type of its own per shape
// that names the shape's table.
template <class T>
struct TsOutputRecord<T, std::void_t<decltype(T::ts_name), decltype(T::table())>> {
  static constexpr bool declared = true;
  static std::string declare(TsTypes& types) {
    return types.record(std::string(T::ts_name), [](TsTypes& t) { return T::table().ts_members(t); });
  }
};

// A statement's columns for a read that no record table fits (a sum, a worked-out condition, a
// fold that keeps only part of a row): each column named once, with its SQL, and the statement's
// SELECT list written from the list. A read finds its column by name at compile time
// (`r.integer(kColumns["id"])` is r.integer(0) for a list that starts with "id"), so it costs what
// reading by position costs; a name the list lacks, or holds twice, fails the build.
//
//   constexpr SelectColumns kTotals({{"contact_id", "d.contact_id"}, {"total", "wide_sum(d.amount)"}});
//   "SELECT " + kTotals.list() + " FROM documents d GROUP BY d.contact_id"
struct SqlColumn {
  std::string_view name;
  std::string_view sql;
  bool bare = false;   // the column's SQL is its name, which list() may qualify with the statement's alias
  bool given = false;  // the column's SQL is given to list() (see given_column)
  constexpr SqlColumn() = default;
  constexpr SqlColumn(const char* column) : name(column), sql(column), bare(true) {}
  constexpr SqlColumn(const char* column, const char* expression) : name(column), sql(expression) {}
};

// A column whose SQL each statement that shares the list gives when it writes it (the date column of
// the side a statement reads): list() takes it from its `given` texts, in the list's order.
constexpr SqlColumn given_column(const char* column) {
  SqlColumn c(column, "");
  c.given = true;
  return c;
}

template <size_t N>
class SelectColumns {
 public:
  constexpr SelectColumns(const SqlColumn (&columns)[N]) : columns_(std::to_array(columns)) {}

  // The position of the column called `name`.
  consteval int operator[](std::string_view name) const { return static_cast<int>(index_of(name)); }
  // The SQL of the column called `name`, as list() writes it without an alias.
  consteval std::string_view sql(std::string_view name) const { return columns_[index_of(name)].sql; }

  // These columns followed by `more`.
  template <size_t M>
  constexpr SelectColumns<N + M> then(const SqlColumn (&more)[M]) const {
    std::array<SqlColumn, N + M> all{};
    for (size_t i = 0; i < N; ++i) all[i] = columns_[i];
    for (size_t i = 0; i < M; ++i) all[N + i] = more[i];
    return SelectColumns<N + M>(all, 0);
  }

  // The SELECT list: each column's SQL, in order, joined by ", "; a column whose SQL is its name is
  // qualified by `alias` when one is given (`d.id`), and the given columns take the texts of `given`
  // in their order (a count that differs is a mistake in the program: std::logic_error).
  std::string list(std::string_view alias = {}, std::initializer_list<std::string_view> given = {}) const {
    std::string out;
    const std::string_view* next = given.begin();
    for (const SqlColumn& c : columns_) {
      if (!out.empty()) out += ", ";
      if (c.given) {
        if (next == given.end()) record_fields_detail::throw_given_columns();
        out += *next++;
        continue;
      }
      if (c.bare && !alias.empty()) {
        out += alias;
        out += '.';
      }
      out += c.sql;
    }
    if (next != given.end()) record_fields_detail::throw_given_columns();
    return out;
  }

 private:
  template <size_t>
  friend class SelectColumns;
  constexpr SelectColumns(const std::array<SqlColumn, N>& columns, int) : columns_(columns) {}

  consteval size_t index_of(std::string_view name) const {
    size_t found = N;
    for (size_t i = 0; i < N; ++i) {
      if (columns_[i].name != name) continue;
      if (found != N) throw std::logic_error("the statement has two columns of this name");
      found = i;
    }
    if (found == N) throw std::logic_error("the statement has no column of this name");
    return found;
  }

  std::array<SqlColumn, N> columns_;
};

template <size_t N>
SelectColumns(const SqlColumn (&)[N]) -> SelectColumns<N>;

// Prepares `sql`, binds `params` and writes its rows as the table's text in the answer's key order.
template <class R>
JsonText query_json_rows(Connection& conn, std::string_view sql, const SqlParams& params, const RecordTable<R>& table) {
  Statement stmt(conn, sql);
  stmt.bind(params);
  return table.rows_text(stmt);
}

}  // namespace varqesh
