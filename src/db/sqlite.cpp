// The SQLite access layer. Outcome texts follow the ones the page and the callers already know:
// "Invalid column type Null at index: 2, name: payment_method" and the like.
#include "db/sqlite.h"

#include <atomic>
#include <limits>
#include <mutex>

#include "db/owner_check.h"
#include "util/jalali.h"
#include "util/text.h"
#include "util/utf8.h"

namespace varqesh {

namespace {

// SQLite has five storage classes, so the default branch stands for SQLITE_BLOB. The words become
// part of the "Invalid column type" message that Row::invalid_type builds, and callers know that
// text, so their spelling matters.
const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_NULL:
      return "Null";
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    default:
      return "Blob";
  }
}

// Describes the first fault of an invalid UTF-8 text the way the caller's messages word it.
std::string utf8_fault(std::string_view s) {
  // Walks whole sequences, so the reported index is a byte offset, not a character count: after
  // one two-byte letter at the start, a fault in the next sequence is told as index 2.
  for (size_t i = 0; i < s.size();) {
    const Utf8Scan scan = scan_utf8(s, i);
    if (scan.well_formed) {
      i += scan.length;
    } else if (scan.truncated) {
      return "incomplete utf-8 byte sequence from index " + std::to_string(i);
    } else {
      return "invalid utf-8 sequence of " + std::to_string(scan.length) + " bytes from index " + std::to_string(i);
    }
  }
  // Reached when the scan meets no fault, an empty text included; it gives the caller a message
  // even then.
  return "invalid utf-8";
}

// ---- wide_sum ----

struct WideSum {
  __int128 total;
};

// The shift is done unsigned because 1 << 127 does not fit the signed type; less one, it is 2^127
// - 1. The minimum is derived from it as -(2^127 - 1) - 1, since 2^127 itself cannot be written as
// a signed value and negated.
constexpr __int128 kWideMax = static_cast<__int128>((static_cast<unsigned __int128>(1) << 127) - 1);
constexpr __int128 kWideMin = -kWideMax - 1;

void wide_sum_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // SQLite allocates this memory on the first call for a group and zeroes it, so the total starts
  // at 0 without a constructor. Later calls for the same group get the same memory back.
  auto* sum = static_cast<WideSum*>(sqlite3_aggregate_context(ctx, sizeof(WideSum)));
  if (sum == nullptr) return sqlite3_result_error_nomem(ctx);
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  const int64_t value = sqlite3_value_int64(argv[0]);
  // 128 bits hold the sum of 2^64 values of 64 bits; past that the total stays at the limit.
  if (__builtin_add_overflow(sum->total, static_cast<__int128>(value), &sum->total))
    sum->total = value < 0 ? kWideMin : kWideMax;
}

// Gives the decimal text that Row::wide_integer parses back, as the standard library has no ready
// conversion for this type.
std::string wide_decimal(__int128 value) {
  const bool negative = value < 0;
  // Adding 1 before negating keeps the lowest value in range, whose plain negation would overflow.
  // For -12: -(-12 + 1) is 11, and 11 + 1 gives the magnitude 12.
  unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(-(value + 1)) + 1 : static_cast<unsigned __int128>(value);
  std::string digits;
  // Digits come out lowest first and are put in front: 12 yields "2", then "12". The test stands
  // at the end so that 0 still writes one digit.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  return negative ? "-" + digits : digits;
}

// SQLITE_TRANSIENT makes SQLite copy the text before the call returns; the callers pass
// temporaries that are gone right after it.
void result_text(sqlite3_context* ctx, const std::string& text) {
  sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void wide_sum_final(sqlite3_context* ctx) {
  // A size of 0 asks for the group's memory without allocating it, so the pointer is null when no
  // step ran, as with an empty table, and the answer is 0.
  auto* sum = static_cast<WideSum*>(sqlite3_aggregate_context(ctx, 0));
  const __int128 total = sum ? sum->total : 0;
  // The limits themselves still go out as an integer. A total of 9223372036854775807 is an
  // integer, while one more, 9223372036854775808, goes out as text.
  if (total >= std::numeric_limits<int64_t>::min() && total <= std::numeric_limits<int64_t>::max())
    return sqlite3_result_int64(ctx, static_cast<int64_t>(total));
  result_text(ctx, wide_decimal(total));
}

// ---- search_key, search_key_has, record_day, record_jalali_day ----

// The argument's text (a number as SQLite writes it); none for NULL.
std::optional<std::string_view> text_argument(sqlite3_value* value) {
  if (sqlite3_value_type(value) == SQLITE_NULL) return std::nullopt;
  // The text is fetched before its byte count: the fetch may convert a number to text, and the
  // count must be that of the converted form. The view points into SQLite's own memory, so it
  // serves within the current function call and must not be kept.
  const unsigned char* text = sqlite3_value_text(value);
  if (text == nullptr) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(value)));
}

void search_key_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto text = text_argument(argv[0]);
  if (!text) return sqlite3_result_null(ctx);
  result_text(ctx, search_key(*text));
}

// search_key_has(x, key): whether x's search key holds `key`, a search key already; 0 for NULL.
void search_key_has_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto text = text_argument(argv[0]);
  const auto key = text_argument(argv[1]);
  if (!text || !key) return sqlite3_result_int(ctx, 0);
  // One buffer per thread, so a scan of many rows does not allocate for each of them.
  thread_local std::string buffer;
  buffer.clear();
  append_search_key(buffer, *text);
  // An empty key is found at position 0, so it matches every x that is not NULL.
  sqlite3_result_int(ctx, buffer.find(*key) != std::string::npos ? 1 : 0);
}

// The stored record date's day in the text `day_text` writes, NULL when it has none.
template <std::string (*day_text)(const CivilDay&)>
void record_day_text_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto text = text_argument(argv[0]);
  // A NULL argument and a text without a recognisable day both end as an empty optional, so one
  // test below answers NULL for the two cases.
  const auto day = text ? record_day(*text) : std::nullopt;
  if (!day) return sqlite3_result_null(ctx);
  result_text(ctx, day_text(*day));
}

// The collations persian and persian_numeric (util/text.h: compare_persian); `numeric` is a flag
// given as the collation's argument.
int persian_collation(void* numeric, int a_length, const void* a, int b_length, const void* b) {
  // The views carry the lengths SQLite gives, because collation texts need not end in a zero byte.
  // The flag pointer is compared with null and its target is not read.
  return compare_persian(std::string_view(static_cast<const char*>(a), static_cast<size_t>(a_length)),
                         std::string_view(static_cast<const char*>(b), static_cast<size_t>(b_length)),
                         numeric != nullptr);
}

using ScalarFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

struct ScalarFunctionEntry {
  const char* name;
  int arguments;
  ScalarFunction fn;
};

// The Connection constructor registers each row on every connection it opens. It marks them
// deterministic, so a function added here must give the same result for the same arguments, with
// no clock, setting or table behind it.
constexpr ScalarFunctionEntry kScalarFunctions[] = {
    {"search_key", 1, &search_key_function},
    {"search_key_has", 2, &search_key_has_function},
    {"record_day", 1, &record_day_text_function<iso_day_text>},
    {"record_jalali_day", 1, &record_day_text_function<jalali_day_text>},
};

}  // namespace

// ---- Row ----

int Row::column_count() const { return sqlite3_column_count(stmt_); }

std::string Row::column_name(int index) const {
  // SQLite gives null here when memory runs out; that becomes an empty name, because building a
  // string from null is undefined.
  const char* name = sqlite3_column_name(stmt_, index);
  return name ? name : "";
}

// SQLite leaves the result of reading a column outside the row undefined, so the readers pass
// through this check before they touch a column. For three columns the valid positions are 0 to 2.
void Row::check_index(int index) const {
  if (index < 0 || index >= column_count()) {
    throw AppError("Invalid column index: " + std::to_string(index), ErrorKind::InvalidColumnIndex);
  }
}

void Row::invalid_type(int index) const {
  throw AppError(std::string("Invalid column type ") + storage_class_name(sqlite3_column_type(stmt_, index)) +
                     " at index: " + std::to_string(index) + ", name: " + column_name(index),
                 ErrorKind::InvalidColumnType);
}

bool Row::is_null(int index) const {
  check_index(index);
  return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

// Strict on purpose of the type: sqlite3_column_int64 alone would turn the text "12x" into 12 and
// NULL into 0. Here both fail with the invalid-type outcome.
int64_t Row::integer(int index) const {
  check_index(index);
  if (sqlite3_column_type(stmt_, index) != SQLITE_INTEGER) invalid_type(index);
  return sqlite3_column_int64(stmt_, index);
}

std::optional<int64_t> Row::opt_integer(int index) const {
  // Only NULL becomes an absent value; a column of another wrong type still fails in integer().
  // The other opt_ readers follow the same pattern.
  if (is_null(index)) return std::nullopt;
  return integer(index);
}

// The counterpart of wide_sum_final: an integer is taken as it is, a text must be an optional
// minus sign followed by digits alone. An empty text, a lone "-", a plus sign, a space or a value
// beyond 128 bits fails as an invalid type.
__int128 Row::wide_integer(int index) const {
  check_index(index);
  const int type = sqlite3_column_type(stmt_, index);
  if (type == SQLITE_INTEGER) return sqlite3_column_int64(stmt_, index);
  if (type != SQLITE_TEXT) invalid_type(index);
  const std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index)),
                              static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  // The magnitude of a 128-bit total: at most 2^127 below zero, 2^127 - 1 above.
  const unsigned __int128 limit = static_cast<unsigned __int128>(kWideMax) + (negative ? 1 : 0);
  if (digits.empty()) invalid_type(index);
  unsigned __int128 magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') invalid_type(index);
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Tests before multiplying, so the magnitude cannot wrap. With a limit of 127, 12 followed by
    // 7 passes because (127 - 7) / 10 is 12, while 12 followed by 8 fails because (127 - 8) / 10
    // is 11.
    if (magnitude > (limit - digit) / 10) invalid_type(index);
    magnitude = magnitude * 10 + digit;
  }
  // Zero leaves early, "-0" included, because the negative branch below subtracts 1 from an
  // unsigned magnitude and would wrap.
  if (magnitude == 0) return 0;
  // The lowest value has a magnitude of 2^127, which does not fit the signed type; one less does.
  // For 5 this is -(4) - 1 = -5, and for 2^127 it reaches the minimum without overflow.
  return negative ? -static_cast<__int128>(magnitude - 1) - 1 : static_cast<__int128>(magnitude);
}

int32_t Row::int32(int index) const {
  const int64_t v = integer(index);
  // Fails instead of cutting the value down: 2147483647 passes, 2147483648 is an error that names
  // the value and the column.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    throw AppError("Integer " + std::to_string(v) + " out of range at index " + std::to_string(index),
                   ErrorKind::OutOfRange);
  }
  return static_cast<int32_t>(v);
}

std::optional<int32_t> Row::opt_int32(int index) const {
  if (is_null(index)) return std::nullopt;
  return int32(index);
}

double Row::real(int index) const {
  check_index(index);
  const int type = sqlite3_column_type(stmt_, index);
  if (type == SQLITE_FLOAT) return sqlite3_column_double(stmt_, index);
  // A whole number may be stored as an integer where the column's type does not force a real, so
  // both kinds are read. Above 2^53 in size an integer may be rounded to the nearest double.
  if (type == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(stmt_, index));
  invalid_type(index);
}

std::optional<double> Row::opt_real(int index) const {
  if (is_null(index)) return std::nullopt;
  return real(index);
}

std::string_view Row::text_view(int index) const {
  check_index(index);
  const int type = sqlite3_column_type(stmt_, index);
  if (type != SQLITE_TEXT) invalid_type(index);
  // The pointer is fetched before the size, the order SQLite asks for, so that the byte count
  // belongs to the UTF-8 form.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  const int size = sqlite3_column_bytes(stmt_, index);
  const std::string_view value(data ? data : "", static_cast<size_t>(size));
  // SQLite stores text bytes without checking them, so a damaged text is caught here. Callers of
  // text() and text_view() can rely on valid UTF-8.
  if (!is_valid_utf8(value)) {
    throw AppError("Conversion error from type Text at index: " + std::to_string(index) + ", " + utf8_fault(value),
                   ErrorKind::Conversion);
  }
  return value;
}

std::string Row::text(int index) const { return std::string(text_view(index)); }

std::optional<std::string> Row::opt_text(int index) const {
  if (is_null(index)) return std::nullopt;
  return text(index);
}

// Any integer except 0 counts as true, so 2 and -1 do too; NULL, a real or a text fails in
// integer().
bool Row::flag(int index) const { return integer(index) != 0; }

std::optional<bool> Row::opt_flag(int index) const {
  if (is_null(index)) return std::nullopt;
  return flag(index);
}

std::vector<unsigned char> Row::blob(int index) const {
  check_index(index);
  const int type = sqlite3_column_type(stmt_, index);
  // Text is accepted too and given as its raw bytes, without the UTF-8 check of text_view. The
  // bytes are copied, so the result stays usable after the next step.
  if (type != SQLITE_BLOB && type != SQLITE_TEXT) invalid_type(index);
  const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, index));
  const int size = sqlite3_column_bytes(stmt_, index);
  return std::vector<unsigned char>(data, data + size);
}

// ---- NamedParams ----

NamedParams& NamedParams::set(std::string_view name, SqlValue value) {
  // Replacing in place keeps one entry per name for values given through set(). The
  // initializer-list constructor makes no such check; a name repeated there is caught when the
  // values are bound.
  for (Entry& e : entries_) {
    if (e.name == name) {
      e.value = std::move(value);
      return *this;
    }
  }
  entries_.push_back({std::string(name), std::move(value)});
  return *this;
}

// The pointer leads into the entry list, so a later set() that adds a name may move the entries
// and leave it dangling.
const SqlValue* NamedParams::find(std::string_view name) const {
  for (const Entry& e : entries_) {
    if (e.name == name) return &e.value;
  }
  return nullptr;
}

// ---- Statement ----

Statement::Statement(Connection& conn, std::string_view sql) : conn_(&conn), stmt_(conn.take_statement(sql)) {}

Statement::~Statement() {
  // A moved-from statement has a null handle and gives nothing back, so one handle is returned
  // once. The connection must outlive its statements, since this call goes through it.
  if (stmt_) conn_->keep_statement(stmt_);
}

Statement::Statement(Statement&& other) noexcept : conn_(other.conn_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

void Statement::bind_value(int index, const SqlValue& value, Values values) {
  // SQLITE_STATIC makes SQLite read the caller's bytes in place, SQLITE_TRANSIENT makes it copy
  // them at once. Integers, reals and NULL are passed by value, so the choice matters for text and
  // blobs alone.
  const sqlite3_destructor_type life = values == Values::outlive_statement ? SQLITE_STATIC : SQLITE_TRANSIENT;
  int rc = SQLITE_OK;
  const auto& v = value.value();
  if (std::holds_alternative<std::nullptr_t>(v)) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (const auto* i = std::get_if<int64_t>(&v)) {
    rc = sqlite3_bind_int64(stmt_, index, *i);
  } else if (const auto* d = std::get_if<double>(&v)) {
    rc = sqlite3_bind_double(stmt_, index, *d);
  } else if (const auto* s = std::get_if<std::string>(&v)) {
    rc = sqlite3_bind_text64(stmt_, index, s->data(), s->size(), life, SQLITE_UTF8);
  } else if (const auto* b = std::get_if<SqlValue::Blob>(&v)) {
    rc = sqlite3_bind_blob64(stmt_, index, b->data(), b->size(), life);
  }
  if (rc != SQLITE_OK) conn_->throw_last_error();
}

void Statement::bind(const SqlParams& params, Values values) {
  const int expected = sqlite3_bind_parameter_count(stmt_);
  int index = 0;
  for (const SqlValue& p : params) {
    ++index;
    // One value too many leaves index one above expected, too few leave it below, so the single
    // comparison after the loop catches both. With two parameters, a third value stops the loop at
    // index 3.
    if (index > expected) break;
    bind_value(index, p, values);
  }
  if (index != expected) {
    throw AppError("Wrong number of parameters passed to query. Got " + std::to_string(index) + ", needed " +
                       std::to_string(expected),
                   ErrorKind::WrongParamCount);
  }
}

void Statement::bind(const NamedParams& params, Values values) {
  // A name used several times in the text, or with another of the signs, takes the one value.
  const int count = sqlite3_bind_parameter_count(stmt_);
  const std::vector<NamedParams::Entry>& entries = params.entries();
  std::vector<bool> used(entries.size(), false);
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(stmt_, index);
    // A plain ? has no name and a ?3 reports a name starting with the question mark; neither can
    // be matched to an entry.
    if (name == nullptr || name[0] == '?') {
      throw AppError("Invalid parameter name: ?" + std::to_string(index) + " is not named", ErrorKind::WrongParamCount);
    }
    // The sign is skipped by name + 1, so ":id" and "@id" both look for "id". The search stops at
    // the first entry of that name.
    size_t at = 0;
    while (at < entries.size() && entries[at].name != name + 1) ++at;
    if (at == entries.size())
      throw AppError(std::string("Invalid parameter name: ") + name, ErrorKind::WrongParamCount);
    bind_value(index, entries[at].value, values);
    used[at] = true;
  }
  for (size_t at = 0; at < entries.size(); ++at) {
    if (used[at]) continue;
    // The first of two entries of one name is the one bound.
    bool repeated = false;
    // A second entry of one name stays unused because the search above takes the first. Given id =
    // 1 and id = 2 for ":id", 1 is bound and the second is told as given twice, not as an unknown
    // parameter.
    for (size_t before = 0; before < at; ++before) repeated = repeated || entries[before].name == entries[at].name;
    if (repeated) {
      throw AppError(
          "Wrong number of parameters passed to query: the value of :" + entries[at].name + " is given twice",
          ErrorKind::WrongParamCount);
    }
    throw AppError("Invalid parameter name: the statement has no parameter :" + entries[at].name,
                   ErrorKind::WrongParamCount);
  }
}

// After true, the row can be read until the next step or reset. An error is thrown, so false means
// the statement ran to its end.
bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // sqlite3_reset hands back the step's error code, so the message is the step's own.
  sqlite3_reset(stmt_);
  conn_->throw_last_error();
}

void Statement::reset() { sqlite3_reset(stmt_); }

// ---- Failures ----

namespace {

// A null answer means the code has no sentence of its own, and database_error_text then passes
// SQLite's message on alone.
const char* persian_database_error(int primary_code) {
  switch (primary_code) {
    case SQLITE_NOTADB:
      return "این فایل دیتابیس برنامه نیست";
    case SQLITE_CORRUPT:
      return "فایل دیتابیس آسیب دیده است";
    case SQLITE_CANTOPEN:
      return "فایل دیتابیس باز نشد";
    case SQLITE_READONLY:
      return "دیتابیس فقط‌خواندنی است و تغییری در آن ذخیره نمی‌شود";
    case SQLITE_FULL:
      return "فضای دیسک برای دیتابیس کافی نیست";
    case SQLITE_IOERR:
      return "خواندن یا نوشتن فایل دیتابیس روی دیسک با خطا روبه‌رو شد";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "دیتابیس در دست کار دیگری است؛ کمی بعد دوباره تلاش کنید";
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return "اجازه دسترسی به فایل دیتابیس وجود ندارد";
    case SQLITE_NOMEM:
      return "حافظه کافی نیست";
    case SQLITE_NOLFS:
      return "این دیسک فایل به این بزرگی را نمی‌پذیرد";
    default:
      return nullptr;
  }
}

}  // namespace

std::string database_error_text(int code, const std::string& message) {
  // The low byte of a result code is its primary code, so extended codes find the same sentence:
  // 266, a read error, gives 266 & 0xff = 10, which is SQLITE_IOERR.
  const char* sentence = persian_database_error(code & 0xff);
  return sentence ? std::string(sentence) + " (" + message + ")" : message;
}

// ---- Connection ----

namespace {

// SQLite keeps a count of the memory it holds, under a lock of the whole process taken around
// every allocation of every statement's step. Nothing here reads the count, so it is switched off
// before the first connection starts SQLite (once SQLite has started, it refuses the setting and
// nothing changes).
void configure_sqlite_once() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

Connection::Connection(const std::string& path, int flags) {
  configure_sqlite_once();
  // Counting before use makes the first serial 1, so the 0 of a default BookStamp belongs to no
  // connection. The counter is atomic because connections may be opened on several threads.
  static std::atomic<uint64_t> serials{0};
  serial_ = ++serials;
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  // A connection that cannot be made whole is closed again, failing with SQLite's message.
  const auto fail = [this](std::string message) {
    // A constructor that throws does not run its destructor, so the handle is closed here; SQLite
    // may hand one out even when opening fails. The message arrives as an own copy, because
    // closing frees the text sqlite3_errmsg points to.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw AppError(message, ErrorKind::Database);
  };
  if (rc != SQLITE_OK) fail(database_error_text(rc, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)));
  sqlite3_extended_result_codes(db_, 0);
  if (sqlite3_create_function_v2(db_, "wide_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                 wide_sum_step, wide_sum_final, nullptr) != SQLITE_OK)
    fail(sqlite3_errmsg(db_));
  for (const ScalarFunctionEntry& f : kScalarFunctions) {
    if (sqlite3_create_function_v2(db_, f.name, f.arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, f.fn, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
      fail(sqlite3_errmsg(db_));
  }
  // Static because SQLite keeps the pointer for as long as the collation is registered, well past
  // this constructor. Its address is what tells persian_numeric from persian, which gets null.
  static int numeric_flag = 1;
  if (sqlite3_create_collation_v2(db_, "persian", SQLITE_UTF8, nullptr, persian_collation, nullptr) != SQLITE_OK ||
      sqlite3_create_collation_v2(db_, "persian_numeric", SQLITE_UTF8, &numeric_flag, persian_collation, nullptr) !=
          SQLITE_OK)
    fail(sqlite3_errmsg(db_));
}

Connection::~Connection() {
  // Prepared statements go before the handle: sqlite3_close_v2 would otherwise leave the
  // connection lingering until the last of them is finalized.
  for (const Kept& k : kept_) sqlite3_finalize(k.stmt);
  if (db_) sqlite3_close_v2(db_);
}

sqlite3_stmt* Connection::take_statement(std::string_view sql) {
  // The most recently used are at the end and the likeliest to be asked for again. Under the owner
  // check a statement is authorised when prepared, so one kept for another area is prepared again;
  // without the check any kept statement serves.
  const bool by_area = owner_check_on();
  const std::string_view area = running_area();
  for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
    if (it->sql == sql) {
      sqlite3_stmt* stmt = it->stmt;
      const bool same_area = !by_area || it->area == area;
      // Taken out of the list while in use, so a nested use of the same text gets a statement of
      // its own instead of resetting this one mid-read. The base() of the next reverse position is
      // the element itself, which erase needs.
      kept_.erase(std::next(it).base());
      if (same_area) return stmt;
      sqlite3_finalize(stmt);
      break;
    }
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  begin_statement_check();
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK) {
    throw_last_error();
  }
  return stmt;
}

void Connection::keep_statement(sqlite3_stmt* stmt) noexcept {
  // A reset statement holds no read open; its error, if any, was the last step's and is told there.
  sqlite3_reset(stmt);
  // Values bound in place belong to the caller and may be gone soon after, so no pointer to them
  // may stay in a kept statement.
  sqlite3_clear_bindings(stmt);
  const char* text = sqlite3_sql(stmt);
  const std::string_view sql = text ? std::string_view(text) : std::string_view();
  bool keep = !sql.empty();
  // Two statements of one text in use at once: one is kept.
  for (const Kept& k : kept_) {
    // With a text already in the list the newcomer is finalized, which keeps the texts in the list
    // unique and lets take_statement stop at its first match.
    if (k.sql == sql) keep = false;
  }
  if (!keep) {
    sqlite3_finalize(stmt);
    return;
  }
  try {
    // The front is the least recently used, since statements return at the back. With 64 kept, the
    // first is finalized and the new one becomes the 64th.
    if (kept_.size() >= kKeptStatements) {
      sqlite3_finalize(kept_.front().stmt);
      kept_.erase(kept_.begin());
    }
    // The stored text is a view into the statement's own copy of its SQL, so it lives as long as
    // the statement does. If growing the list fails, the statement is finalized, because this
    // function may not throw.
    kept_.push_back({sql, stmt, running_area()});
  } catch (...) {
    sqlite3_finalize(stmt);
  }
}

std::string Connection::last_error_message() const { return sqlite3_errmsg(db_); }

void Connection::throw_last_error() const {
  // A refusal by the owner check reaches SQLite as an authorisation error; its own message, when
  // there is one, replaces the general permission sentence.
  if ((sqlite3_errcode(db_) & 0xff) == SQLITE_AUTH) {
    if (std::string refused = take_refused_write(); !refused.empty()) throw AppError(refused, ErrorKind::Database);
  }
  throw AppError(database_error_text(sqlite3_errcode(db_), last_error_message()), ErrorKind::Database);
}

void Connection::execute_batch(const std::string& sql) {
  char* err = nullptr;
  begin_statement_check();
  if (const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err); rc != SQLITE_OK) {
    // Copied into a string before sqlite3_free releases the original. Statements of the batch that
    // ran before the failing one keep their effect unless the caller has a transaction around
    // them.
    std::string message = err ? err : last_error_message();
    sqlite3_free(err);
    if ((rc & 0xff) == SQLITE_AUTH) {
      if (std::string refused = take_refused_write(); !refused.empty()) throw AppError(refused, ErrorKind::Database);
    }
    throw AppError(database_error_text(rc, message), ErrorKind::Database);
  }
}

int64_t Connection::execute(std::string_view sql, const SqlParams& params) {
  Statement stmt(*this, sql);
  stmt.bind(params, Statement::Values::outlive_statement);
  // Rows the statement may yield are passed over; stepping to the end is what completes it before
  // its changes are counted.
  while (stmt.step()) {
  }
  return changes();
}

int64_t Connection::execute(std::string_view sql, const NamedParams& params) {
  Statement stmt(*this, sql);
  stmt.bind(params, Statement::Values::outlive_statement);
  while (stmt.step()) {
  }
  return changes();
}

int64_t first_integer(const Row& r) { return r.integer(0); }
std::optional<int64_t> first_opt_integer(const Row& r) { return r.opt_integer(0); }
std::string first_text(const Row& r) { return r.text(0); }
std::optional<std::string> first_opt_text(const Row& r) { return r.opt_text(0); }
__int128 first_wide_integer(const Row& r) { return r.wide_integer(0); }
double first_real(const Row& r) { return r.real(0); }

int64_t Connection::query_integer(std::string_view sql, const SqlParams& params) {
  return query_row(sql, params, first_integer);
}

std::optional<int64_t> Connection::query_optional_integer(std::string_view sql, const SqlParams& params) {
  return query_optional(sql, params, first_integer);
}

int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

// SQLite holds the count of the last completed INSERT, UPDATE or DELETE; other statements, such as
// CREATE TABLE, leave it as it was.
int64_t Connection::changes() const { return sqlite3_changes64(db_); }

// The total of changes grows over the connection's life, so an update of 3 rows moves it from 10
// to 13, and no later change brings an earlier stamp back.
BookStamp Connection::book_stamp() {
  return BookStamp{serial_, query_integer("PRAGMA data_version"), sqlite3_total_changes64(db_),
                   query_integer("PRAGMA schema_version")};
}

// ---- Transaction ----

Transaction::Transaction(Connection& conn, const char* begin_sql) : conn_(conn) { conn_.execute_batch(begin_sql); }

// Runs on early returns and exceptions alike, and uses sqlite3_exec directly because execute_batch
// could throw out of a destructor.
Transaction::~Transaction() {
  if (open_) {
    // A failed rollback leaves nothing more to do here; SQLite has already ended the transaction.
    sqlite3_exec(conn_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void Transaction::commit() {
  conn_.execute_batch("COMMIT");
  // Cleared after COMMIT succeeds: if it throws, as on a busy database or a deferred foreign-key
  // violation, the destructor still rolls back.
  open_ = false;
}

ForeignKeysOff::ForeignKeysOff(Connection& conn) : conn_(conn) {
  if (conn_.query_integer("PRAGMA foreign_keys") == 0) return;
  if (!sqlite3_get_autocommit(conn_.handle())) {
    throw AppError("foreign keys must be switched off before the transaction starts", ErrorKind::Other);
  }
  conn_.execute_batch("PRAGMA foreign_keys = OFF");
  restore_ = true;
}

ForeignKeysOff::~ForeignKeysOff() {
  if (restore_) sqlite3_exec(conn_.handle(), "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
}

void ForeignKeysOff::restore() {
  if (!restore_) return;
  restore_ = false;
  conn_.execute_batch("PRAGMA foreign_keys = ON");
}

}  // namespace varqesh
