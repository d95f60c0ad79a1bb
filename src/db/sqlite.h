// The SQLite access layer: one connection, statements prepared once per text and kept for the next use,
// parameters bound by position with a count check (or by name, each name given once), and columns read
// by position under fixed kinds.
// Every failure is an AppError whose text is the outcome text the rest of the program relies on.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "util/error.h"

namespace varqesh {

// One value bound to a statement parameter.
class SqlValue {
 public:
  using Blob = std::vector<unsigned char>;
  using Variant = std::variant<std::nullptr_t, int64_t, double, std::string, Blob>;

  SqlValue() : v_(nullptr) {}
  SqlValue(std::nullptr_t) : v_(nullptr) {}
  SqlValue(int v) : v_(static_cast<int64_t>(v)) {}
  SqlValue(unsigned v) : v_(static_cast<int64_t>(v)) {}
  SqlValue(long v) : v_(static_cast<int64_t>(v)) {}
  SqlValue(long long v) : v_(static_cast<int64_t>(v)) {}
  SqlValue(bool v) : v_(static_cast<int64_t>(v ? 1 : 0)) {}
  SqlValue(double v) : v_(v) {}
  SqlValue(const char* v) : v_(std::string(v)) {}
  SqlValue(std::string v) : v_(std::move(v)) {}
  SqlValue(std::string_view v) : v_(std::string(v)) {}
  SqlValue(Blob v) : v_(std::move(v)) {}
  template <class T>
  SqlValue(const std::optional<T>& v) : v_(nullptr) {
    if (v) *this = SqlValue(*v);
  }

  const Variant& value() const { return v_; }

 private:
  Variant v_;
};

using SqlParams = std::vector<SqlValue>;

// Values bound by name to a statement's named parameters (`:name`, `@name` or `$name`; the name is
// given here without its sign). Every parameter of the statement must be given, and nothing else.
class NamedParams {
 public:
  struct Entry {
    std::string name;
    SqlValue value;
  };

  NamedParams() = default;
  NamedParams(std::initializer_list<Entry> entries) : entries_(entries) {}

  // Gives `name` its value, in place of one it had.
  NamedParams& set(std::string_view name, SqlValue value);
  // The value given for `name`, or none.
  const SqlValue* find(std::string_view name) const;

  const std::vector<Entry>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;
};

// A result row of a stepped statement, read by zero-based column position.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  int64_t integer(int index) const;
  std::optional<int64_t> opt_integer(int index) const;
  // A total of the wide_sum aggregate (see Connection): an integer, or the decimal text of a total
  // beyond 64 bits.
  __int128 wide_integer(int index) const;
  int32_t int32(int index) const;
  std::optional<int32_t> opt_int32(int index) const;
  double real(int index) const;
  std::optional<double> opt_real(int index) const;
  std::string text(int index) const;
  std::optional<std::string> opt_text(int index) const;
  // The same checks as text(), without a copy: the view holds until the statement steps again.
  std::string_view text_view(int index) const;
  bool flag(int index) const;
  std::optional<bool> opt_flag(int index) const;
  std::vector<unsigned char> blob(int index) const;
  bool is_null(int index) const;
  int column_count() const;
  std::string column_name(int index) const;

 private:
  void check_index(int index) const;
  [[noreturn]] void invalid_type(int index) const;
  sqlite3_stmt* stmt_;
};

// The first column of a row, as Row reads it: the mappers of a statement of one column (an id list,
// a name, a total), whose position no list needs to name.
int64_t first_integer(const Row& row);
std::optional<int64_t> first_opt_integer(const Row& row);
std::string first_text(const Row& row);
std::optional<std::string> first_opt_text(const Row& row);
__int128 first_wide_integer(const Row& row);
double first_real(const Row& row);

class Connection;

// A prepared statement of a connection. It comes from the connection's kept statements when one of
// the same text is there and goes back to them, reset and with its values cleared, when it goes out of
// scope; so it never holds a read open after its scope, and the next use of the text skips preparing.
class Statement {
 public:
  Statement(Connection& conn, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept;

  // How a bound text or blob reaches SQLite: copied by it, so the values may go before the statement
  // is stepped; or read where the values hold it, so a long one is held once, which is safe only
  // when the values outlive every step of the statement and this Statement itself (it clears its
  // values when it goes back to the kept statements).
  enum class Values { copied, outlive_statement };

  // Binds the values to ?1, ?2, ... in order. Fails with the wrong-parameter-count outcome when the
  // number of values differs from the statement's parameter count.
  void bind(const SqlParams& params, Values values = Values::copied);
  // Binds each named parameter of the statement to the value of its name. Fails with the
  // wrong-parameter-count outcome when a parameter has no value, is not named (?N) or a value
  // names no parameter.
  void bind(const NamedParams& params, Values values = Values::copied);
  // Steps once: true when a row is there, false when the statement is done.
  bool step();
  Row row() const { return Row(stmt_); }
  void reset();
  sqlite3_stmt* handle() const { return stmt_; }

 private:
  void bind_value(int index, const SqlValue& value, Values values);
  Connection* conn_;
  sqlite3_stmt* stmt_ = nullptr;
};

// The text of a failure of the engine. A failure of the file or of the machine beneath it (not a
// database, damaged, cannot be opened, read-only, disk full, input/output, busy or locked, no
// permission, out of memory) is the user's sentence with SQLite's own message in brackets; any
// other (a constraint, a mistake in a statement) is SQLite's message alone, as the commands report it.
std::string database_error_text(int code, const std::string& message);

// What a connection sees of its book inside a read. Two stamps of one connection are equal only
// when the book has not changed between them: another connection's commit moves `data_version`, the
// connection's own changes move its count of changed rows (those rolled back too), and a change of
// the tables moves `schema_version`. Stamps of two connections are never equal, so nothing read
// through one is taken for what a later connection (a restored book) holds.
struct BookStamp {
  uint64_t connection = 0;
  int64_t data_version = 0;
  int64_t own_changes = 0;
  int64_t schema_version = 0;
  bool operator==(const BookStamp&) const = default;
};

class Connection {
 public:
  // Opens the file with the given flags. Fails with SQLite's message. Every connection offers the
  // aggregate wide_sum(x): the exact total of the integer values of x in 128 bits (NULLs skipped,
  // other values taken as SQLite turns them into integers), 0 for no rows, answered as an integer when
  // it fits 64 bits and as its decimal text otherwise (read it with Row::wide_integer). Unlike SUM it
  // never fails with "integer overflow", so one large total does not fail a whole list.
  // And the deterministic scalar functions the cashflow lists filter with (NULL in, NULL out):
  //   search_key(x)          x's search key (util/text.h)
  //   search_key_has(x, k)   1 when x's search key holds the key k, else 0 (NULL x or k included)
  //   record_day(x)          the Gregorian day "YYYY-MM-DD" of a stored record date (util/jalali.h),
  //                          NULL when it has none
  //   record_jalali_day(x)   the same day as the Jalali text "YYYY/MM/DD", NULL when it has none
  // And the collations the contact list sorts with: persian (names in a Persian reader's order) and
  // persian_numeric (the same, runs of digits by their value), util/text.h's compare_persian.
  Connection(const std::string& path, int flags);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // How many statements a connection keeps prepared at most; the least recently used goes first.
  static constexpr size_t kKeptStatements = 64;

  sqlite3* handle() const { return db_; }
  // How many prepared statements the connection keeps now.
  size_t kept_statements() const { return kept_.size(); }
  std::string last_error_message() const;
  [[noreturn]] void throw_last_error() const;

  // Runs a batch of statements separated by semicolons.
  void execute_batch(const std::string& sql);
  // Runs one statement to its end; gives the number of rows it changed. A long text or blob of the
  // values is not copied for it: they outlive the statement.
  int64_t execute(std::string_view sql, const SqlParams& params = {});
  // The same with the values bound by name.
  int64_t execute(std::string_view sql, const NamedParams& params);
  int64_t last_insert_rowid() const;
  int64_t changes() const;
  // The book's stamp as this connection sees it now. Inside a transaction it opens the read if none
  // is open, and it is the stamp of what the transaction reads.
  BookStamp book_stamp();

  // The single-row read: binds, steps once and maps the first row. No row: the no-rows outcome.
  template <class F>
  auto query_row(std::string_view sql, const SqlParams& params, F&& mapper)
      -> decltype(mapper(std::declval<const Row&>())) {
    Statement stmt(*this, sql);
    stmt.bind(params);
    if (!stmt.step()) throw AppError("Query returned no rows", ErrorKind::NoRows);
    auto value = mapper(stmt.row());
    stmt.reset();
    return value;
  }

  // The single-row read of one integer, the first column: a COUNT(*), a SUM, an id. No row: the
  // no-rows outcome; a column that is no integer fails with its text.
  int64_t query_integer(std::string_view sql, const SqlParams& params = {});
  // The same, but no row gives an absent value.
  std::optional<int64_t> query_optional_integer(std::string_view sql, const SqlParams& params = {});

  // Like query_row, but no row gives an absent value.
  template <class F>
  auto query_optional(std::string_view sql, const SqlParams& params, F&& mapper)
      -> std::optional<decltype(mapper(std::declval<const Row&>()))> {
    Statement stmt(*this, sql);
    stmt.bind(params);
    if (!stmt.step()) return std::nullopt;
    auto value = mapper(stmt.row());
    stmt.reset();
    return value;
  }

  // Iterated read: every row mapped in order; the first failing row or step fails the whole read.
  template <class F>
  auto query_rows(std::string_view sql, const SqlParams& params, F&& mapper)
      -> std::vector<decltype(mapper(std::declval<const Row&>()))> {
    std::vector<decltype(mapper(std::declval<const Row&>()))> out;
    Statement stmt(*this, sql);
    stmt.bind(params);
    while (stmt.step()) out.push_back(mapper(stmt.row()));
    return out;
  }

  // Collected read: rows that fail to map are left out, and a failing step ends the list silently.
  // Preparing or binding still fails the read.
  template <class F>
  auto collect_rows(std::string_view sql, const SqlParams& params, F&& mapper)
      -> std::vector<decltype(mapper(std::declval<const Row&>()))> {
    return collect_rows(sql, params, std::forward<F>(mapper), [](const Row&, const AppError&) {});
  }

  // The same, telling `left_out` of each row that is left out and why.
  template <class F, class G>
  auto collect_rows(std::string_view sql, const SqlParams& params, F&& mapper, G&& left_out)
      -> std::vector<decltype(mapper(std::declval<const Row&>()))> {
    std::vector<decltype(mapper(std::declval<const Row&>()))> out;
    each_collected_row(
        sql, params, std::forward<F>(mapper), [&out](auto&& value) { out.push_back(std::move(value)); },
        std::forward<G>(left_out));
    return out;
  }

  // The collected read without the list: each row that maps is given to `each` as it comes (what
  // `each` throws ends the read and goes to the caller), each that does not is told to `left_out`.
  template <class F, class E, class G>
  void each_collected_row(std::string_view sql, const SqlParams& params, F&& mapper, E&& each, G&& left_out) {
    Statement stmt(*this, sql);
    stmt.bind(params);
    while (true) {
      bool has_row = false;
      try {
        has_row = stmt.step();
      } catch (const AppError&) {
        break;
      }
      if (!has_row) break;
      const Row row = stmt.row();
      std::optional<decltype(mapper(row))> value;
      try {
        value.emplace(mapper(row));
      } catch (const AppError& e) {
        left_out(row, e);
        continue;
      }
      each(std::move(*value));
    }
  }

 private:
  friend class Statement;
  // A kept statement of the text, or a new one prepared; fails with SQLite's message.
  sqlite3_stmt* take_statement(std::string_view sql);
  // Resets the statement, clears its values and keeps it for the next use of its text.
  void keep_statement(sqlite3_stmt* stmt) noexcept;

  struct Kept {
    std::string_view sql;  // the statement's own text, sqlite3_sql
    sqlite3_stmt* stmt;
    // The area of the command it was prepared for (db/owner_check.h); empty outside any command. A
    // statement is checked once, when prepared, so under the check a kept one serves that area alone.
    std::string_view area;
  };
  sqlite3* db_ = nullptr;
  uint64_t serial_ = 0;  // no other connection of the process has it
  // The least recently used first.
  std::vector<Kept> kept_;
};

// A transaction that rolls back unless committed. Opens with "BEGIN DEFERRED" unless told otherwise.
class Transaction {
 public:
  explicit Transaction(Connection& conn, const char* begin_sql = "BEGIN DEFERRED");
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& conn_;
  bool open_ = true;
};

// Foreign-key enforcement switched off for the guard's life when it is on, and back on when the
// guard ends, on every path out, a failure included. SQLite ignores the switch inside a transaction,
// so the guard is made before the transaction begins (making it inside one while enforcement is on
// fails) and ends, or is restored, after the transaction has committed or rolled back. With
// enforcement already off (inside the opening sequence) the guard changes nothing.
class ForeignKeysOff {
 public:
  explicit ForeignKeysOff(Connection& conn);
  ~ForeignKeysOff();
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;
  // Turns enforcement back on now when the guard turned it off, failing with the database's text; the
  // destructor does the same silently on the paths that fail anyway.
  void restore();

 private:
  Connection& conn_;
  bool restore_ = false;
};

}  // namespace varqesh
