// Expenses and incomes and their category trees: the bodies behind the commands of
// areas/cashflow/commands.cpp, one body per pair of twin commands, with the side's table and column
// names taken from its descriptor (areas/cashflow/cashflow_side.h), never from input.
#include "areas/cashflow/cashflow.h"

#include <filesystem>

#include "app/app.h"
#include "areas/accounts/ledger.h"
#include "areas/accounts/payment_methods.h"
#include "areas/attachments/attachments.h"
#include "areas/cashflow/record_numbers.h"
#include "areas/contact_ledger/contact_ledger.h"
#include "db/schema.h"
#include "util/jalali.h"
#include "util/money.h"
#include "util/text.h"

namespace varqesh {

namespace {

// A count or position that only feeds a check: 0 when the query fails.
int64_t integer_or_zero(Connection& conn, const std::string& sql, const SqlParams& params) {
  try {
    return conn.query_integer(sql, params);
  } catch (const AppError&) {
    return 0;
  }
}

// What posting an add or edit needs of the values it stores, normalised as the side's input table
// stores them.
struct StoredValues {
  std::string date, method, status;
  std::optional<std::string> description;
};

StoredValues stored_values(CashflowKind kind, const CashflowInput& in) {
  StoredValues v;
  v.date = trim_unicode_whitespace(in.date);
  v.method = normalize_payment_method(in.payment_method.value_or(kMethodCash));
  v.status = normalize_payment_status(kind, in.payment_status);
  v.description = normalize_optional_text(in.description);
  return v;
}

// Posts an edited record that the posting rule lets move money: resolves its account, stores it on
// the row and writes the entry.
void post_record(Connection& conn, const CashflowSide& s, int64_t id, const StoredValues& v, int64_t total,
                 std::optional<int64_t> account_id) {
  const int64_t account = resolve_default_account(conn, account_id);
  conn.execute(std::string("UPDATE ") + s.schema.table() + " SET account_id = ?1 WHERE id = ?2", {account, id});
  post_ledger_entry(conn, account, v.date, total, s.direction, s.ledger_source, id, std::nullopt, v.description);
}

std::string category_unique_error(const AppError& e) {
  std::string lower = e.what();
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("unique") != std::string::npos) return "سرفصلی با این نام در همین سطح وجود دارد";
  return e.what();
}

void check_category_parent(Connection& conn, const std::string& table, int64_t parent_id,
                           std::optional<int64_t> own_id) {
  if (own_id && *own_id == parent_id) throw AppError("یک سرفصل نمی‌تواند والد خودش باشد");
  std::optional<int64_t> grandparent;
  try {
    grandparent = conn.query_row("SELECT parent_id FROM " + table + " WHERE id = ?1", {parent_id}, first_opt_integer);
  } catch (const AppError&) {
    throw AppError("سرفصل والد پیدا نشد");
  }
  if (grandparent) throw AppError("زیرسرفصل نمی‌تواند خودش زیرسرفصل داشته باشد");
}

// The listing statement's columns and tables, without its order: the columns of the side's fields
// (cashflow_fields), in their order, from the side's table `e`, but the category's name from the
// category `c` it is joined to.
std::string listing_select(CashflowKind kind) {
  const CashflowTable& t = cashflow_side(kind).schema;
  std::string columns;
  for (const char* column : cashflow_fields(kind).columns()) {
    if (!columns.empty()) columns += ", ";
    columns += std::string_view(column) == "name" ? "c." : "e.";
    columns += column;
  }
  return "SELECT " + columns + " FROM " + t.table() + " e INNER JOIN " + t.category_table +
         " c ON e.category_id = c.id";
}

std::string listing_order(const CashflowTable& t) {
  return std::string(" ORDER BY e.") + t.date_column + " DESC, e.id DESC";
}

// The listing statement of a side.
const std::string& listing_sql(CashflowKind kind) {
  auto sql_of = [](CashflowKind k) { return listing_select(k) + listing_order(cashflow_side(k).schema); };
  static const std::string expense = sql_of(CashflowKind::Expense);
  static const std::string income = sql_of(CashflowKind::Income);
  return kind == CashflowKind::Expense ? expense : income;
}

// One record of the listing statement.
const std::string& record_sql(CashflowKind kind) {
  auto sql_of = [](CashflowKind k) { return listing_select(k) + " WHERE e.id = ?1"; };
  static const std::string expense = sql_of(CashflowKind::Expense);
  static const std::string income = sql_of(CashflowKind::Income);
  return kind == CashflowKind::Expense ? expense : income;
}

// The WHERE clause of a page query (records/page_query.h), with what a cashflow page needs beside it.
struct CashflowFilter : PageFilter {
  // The same clause with the period's day not read through its index, so that a page can walk the
  // date index in the list's order instead (see cashflow_page_text); `where` when there is no period.
  std::string walking_where;
  // The period's first and last day, when the query names one.
  std::optional<std::pair<std::string, std::string>> period;
};

std::optional<std::string> checked_bound(const std::optional<std::string>& bound) {
  if (!bound) return std::nullopt;
  const auto day = parse_iso_day(*bound);
  if (!day) throw AppError(kInvalidDateText);
  return iso_day_text(*day);
}

std::string json_id_list(const std::vector<int64_t>& ids) {
  std::string out = "[";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) out += ',';
    out += std::to_string(ids[i]);
  }
  out += ']';
  return out;
}

// The first and last days a stored day can be: record_day writes a year of four digits.
constexpr const char* kFirstDay = "0000-01-01";
constexpr const char* kLastDay = "9999-12-31";

// The rows whose day lies from `first` to `last` (parameters "?N"): their stored day, read through
// its index unless `through_index` is false, or for a row whose day is not stored yet, the day of its
// date.
std::string day_within(const CashflowTable& t, const std::string& first, const std::string& last,
                       bool through_index = true) {
  const std::string day = std::string("e.") + t.day_column;
  const std::string range = " BETWEEN " + first + " AND " + last;
  // A unary plus keeps SQLite from reading a term through an index.
  return "(" + std::string(through_index ? "" : "+") + day + range + " OR " + day + " IS NULL AND record_day(e." +
         t.date_column + ")" + range + ")";
}

CashflowFilter page_filter(const CashflowTable& t, const CashflowQuery& q) {
  CashflowFilter f;
  const auto from = checked_bound(q.date_from);
  const auto to = checked_bound(q.date_to);
  std::string& w = f.where;
  w = " WHERE 1";
  if (q.category_ids)
    w += " AND e.category_id IN (SELECT value FROM json_each(" + f.bind(json_id_list(*q.category_ids)) + "))";
  if (q.payment_method) w += " AND e.payment_method = " + f.bind(*q.payment_method);
  if (q.payment_status) w += " AND e.payment_status = " + f.bind(*q.payment_status);
  f.walking_where = w;
  if (from || to) {
    f.period.emplace(from.value_or(kFirstDay), to.value_or(kLastDay));
    const std::string first = f.bind(f.period->first), last = f.bind(f.period->second);
    w += " AND " + day_within(t, first, last);
    f.walking_where += " AND " + day_within(t, first, last, false);
  }
  const size_t before_search = w.size();
  // The search last: the cheaper tests above rule most rows out first.
  const std::string needle = search_key(trim_unicode_whitespace(q.search.value_or("")));
  if (!needle.empty()) {
    const std::string n = f.bind(needle);
    auto inside = [&](const std::string& expr) { return "search_key_has(" + expr + ", " + n + ")"; };
    // The categories whose label matches are found once, not for every record.
    const std::string labels = std::string("SELECT k.id FROM ") + t.category_table + " k LEFT JOIN " +
                               t.category_table + " kp ON kp.id = k.parent_id WHERE " +
                               inside("CASE WHEN kp.name IS NOT NULL THEN kp.name || ' / ' || k.name ELSE k.name END");
    w += " AND (" + inside(std::string("e.") + t.number_column()) + " OR e.category_id IN (" + labels + ") OR " +
         inside(std::string("e.") + t.party_name) + " OR " + inside("e.description");
    // A day's Jalali text holds digits and slashes only: a needle with anything else cannot be in it.
    const bool day_text_may_match = needle.find_first_not_of("0123456789/") == std::string::npos;
    if (q.match_date.value_or(false) && day_text_may_match) {
      // A year or a month typed out ("1403", "1403/05") is a run of days, compared with each row's
      // stored day; any other piece of a day's text is looked for in each row's day written out.
      if (const auto run = jalali_days_starting_with(needle)) {
        if (!run->empty())
          w += " OR " + day_within(t, f.bind(iso_day_text(run->first)), f.bind(iso_day_text(run->last)));
      } else {
        w += std::string(" OR instr(record_jalali_day(COALESCE(e.") + t.day_column + ", e." + t.date_column + ")), " +
             n + ") > 0";
      }
    }
    w += ")";
  }
  f.walking_where += w.substr(before_search);
  return f;
}

// Whether a page of a period is better found by walking the date index from the newest record than
// through the day index. Through the day index every record of the period is read and sorted; the
// walk reads the records dated after the period first, then the period's own until the page is
// full. So the walk is taken when fewer records lie after the period than in it: it then reads at
// most twice what the day index would, and mostly far less. Both counts come from the day index
// alone, and those after the period are counted only up to the period's own count, which settles
// the choice: a period early in a long book costs no count of every later record.
bool page_walks_dates(Connection& conn, const CashflowTable& t, const std::pair<std::string, std::string>& period) {
  const std::string day = std::string("e.") + t.day_column;
  const int64_t within =
      conn.query_integer(std::string("SELECT COUNT(*) FROM ") + t.table() + " e WHERE " + day + " BETWEEN ?1 AND ?2",
                         {period.first, period.second});
  if (within == 0) return false;
  const int64_t after = conn.query_integer(
      std::string("SELECT COUNT(*) FROM (SELECT 1 FROM ") + t.table() + " e WHERE " + day + " > ?1 LIMIT ?2)",
      {period.second, within});
  return after < within;
}

}  // namespace

bool cashflow_posts_to_ledger(CashflowKind kind, const std::string& method, const std::optional<std::string>& status) {
  return normalize_payment_status(kind, status) == cashflow_side(kind).done_status && is_non_cheque_method(method);
}

std::string next_cashflow_number(Connection& conn, CashflowKind kind) {
  return next_record_number(conn, kind == CashflowKind::Expense ? RecordSeries::Expense : RecordSeries::Income);
}

std::string generate_cashflow_number(AppHandle& app, CashflowKind kind) {
  auto db = app.lock_db();
  return next_cashflow_number(db.conn(), kind);
}

std::vector<CashflowRecord> list_cashflow(AppHandle& app, CashflowKind kind) {
  auto db = app.lock_db();
  return db.conn().query_rows(listing_sql(kind), {}, cashflow_fields(kind).reader());
}

JsonText list_cashflow_text(AppHandle& app, CashflowKind kind) {
  auto db = app.lock_db();
  return query_json_rows(db.conn(), listing_sql(kind), {}, cashflow_fields(kind));
}

JsonText cashflow_page_text(AppHandle& app, CashflowKind kind, const CashflowQuery& query) {
  const CashflowTable& t = cashflow_side(kind).schema;
  const int64_t offset = checked_page_offset(query.offset, query.limit);
  CashflowFilter filter = page_filter(t, query);
  const std::string count_sql = std::string("SELECT COUNT(*) FROM ") + t.table() + " e INNER JOIN " + t.category_table +
                                " c ON e.category_id = c.id" + filter.where;
  const SqlParams count_params = filter.params;
  const std::string limit = filter.bind(query.limit.value_or(-1));
  const std::string skip = filter.bind(offset);
  const std::string page_tail = listing_order(t) + " LIMIT " + limit + " OFFSET " + skip;

  auto db = app.lock_db();
  Connection& conn = db.conn();
  Transaction tx(conn);
  const int64_t total = conn.query_integer(count_sql, count_params);
  // A whole list of a period is read through the day index; a page of it may walk the dates.
  const bool walk = filter.period && query.limit && page_walks_dates(conn, t, *filter.period);
  const std::string page_sql = listing_select(kind) + (walk ? filter.walking_where : filter.where) + page_tail;
  JsonText rows = query_json_rows(conn, page_sql, filter.params, cashflow_fields(kind));
  tx.commit();
  std::string tail = ",\"total\":";
  append_json_integer(tail, total);
  tail += '}';
  return JsonText{wrap_json_text("{\"rows\":", std::move(rows), tail)};
}

JsonText cashflow_record_text(AppHandle& app, CashflowKind kind, int64_t id) {
  JsonText rows;
  {
    auto db = app.lock_db();
    rows = query_json_rows(db.conn(), record_sql(kind), {id}, cashflow_fields(kind));
  }
  // At most one row, as "[{...}]"; none is "[]".
  if (rows.text.size() <= 2) return JsonText{"null"};
  rows.text.pop_back();
  rows.text.erase(0, 1);
  return rows;
}

PendingExpenseTotal pending_expense_total(AppHandle& app) {
  auto db = app.lock_db();
  static constexpr SelectColumns C({{"count", "COUNT(*)"}, {"total", "wide_sum(total_amount)"}});
  static const std::string sql =
      "SELECT " + C.list() + " FROM " + std::string(kExpenseTable.table()) + " WHERE " + pending_expenses_condition();
  return db.conn().query_row(sql, {}, [](const Row& r) {
    return PendingExpenseTotal{r.integer(C["count"]), MoneyTotal(r.wide_integer(C["total"])).saturated().value()};
  });
}

int64_t check_cashflow_input(CashflowKind kind, const CashflowInput& in) {
  if (trim_unicode_whitespace(in.date).empty()) throw AppError(cashflow_side(kind).date_required);
  if (in.amount <= 0) throw AppError(kAmountNotPositiveText);
  check_cashflow_money_ceilings(kind, in);
  return in.total_amount ? std::max(*in.total_amount, in.amount) : in.amount;
}

int64_t insert_cashflow(AppHandle& app, CashflowKind kind, const CashflowInput& in, int64_t total,
                        std::optional<int64_t> created_by) {
  const CashflowSide& s = cashflow_side(kind);
  const CashflowTable& t = s.schema;
  auto db = app.lock_db();
  Connection& conn = db.conn();
  const auto typed = normalize_optional_text(in.number);
  const StoredValues v = stored_values(kind, in);

  // The write lock from the start: the number and the account read here still hold at the commit,
  // and the reads share the transaction instead of opening one each.
  Transaction tx(conn, "BEGIN IMMEDIATE");
  const std::string number = typed ? *typed : next_cashflow_number(conn, kind);
  NamedParams params = cashflow_stored_params(kind, in);
  params.set(t.number_column(), number).set("total_amount", total).set("created_by", created_by);
  // A record that posts stores the account it posts to in its own row. The account is resolved
  // before the row is written, but its refusal is told after: the row's own refusals (a number in
  // use, a category that is not there) come first.
  const bool posts = cashflow_posts_to_ledger(kind, v.method, v.status);
  std::optional<int64_t> account;
  std::optional<AppError> account_refused;
  if (posts) {
    try {
      account = resolve_default_account(conn, in.account_id);
      params.set("account_id", *account);
    } catch (const AppError& e) {
      account_refused = e;
    }
  }
  conn.execute(cashflow_insert_sql(kind, {{t.number_column()},
                                          {"total_amount"},
                                          {"created_by"},
                                          {t.day_column, stored_day_sql(std::string(":") + t.date_column)}}),
               params);
  const int64_t id = conn.last_insert_rowid();
  if (account_refused) throw *account_refused;
  if (account)
    post_ledger_entry(conn, *account, v.date, total, s.direction, s.ledger_source, id, std::nullopt, v.description);
  tx.commit();
  return id;
}

int64_t add_cashflow(AppHandle& app, CashflowKind kind, const CashflowInput& in, std::optional<int64_t> created_by) {
  const int64_t total = check_cashflow_input(kind, in);
  return insert_cashflow(app, kind, in, total, created_by);
}

void update_cashflow(AppHandle& app, CashflowKind kind, int64_t id, const CashflowInput& in) {
  const CashflowSide& s = cashflow_side(kind);
  const CashflowTable& t = s.schema;
  const int64_t total = check_cashflow_input(kind, in);
  const auto number = normalize_optional_text(in.number);
  if (!number) throw AppError(s.number_required);

  auto db = app.lock_db();
  Connection& conn = db.conn();
  const StoredValues v = stored_values(kind, in);
  Transaction tx(conn);
  reverse_ledger_entries(conn, s.ledger_source, id);
  NamedParams params = cashflow_stored_params(kind, in);
  params.set(t.number_column(), *number).set("total_amount", total).set("id", id);
  const int64_t changed = conn.execute(
      cashflow_update_sql(
          kind,
          {{t.number_column()}, {"total_amount"}, {t.day_column, stored_day_sql(std::string(":") + t.date_column)}},
          "id = :id"),
      params);
  if (changed == 0) throw AppError(s.not_found);
  // An expense owed to a contact as a debt moves its money once: through the debt's payments or
  // through its own posting, never both.
  const ExpenseDebtOutcome debt =
      kind == CashflowKind::Expense
          ? follow_expense_status_with_debt(conn, id, v.status == s.done_status, v.status == kCashflowPending)
          : ExpenseDebtOutcome::NoDebt;
  if (debt != ExpenseDebtOutcome::PaidThroughDebt && cashflow_posts_to_ledger(kind, v.method, v.status))
    post_record(conn, s, id, v, total, in.account_id);
  tx.commit();
}

void delete_cashflow(AppHandle& app, CashflowKind kind, int64_t id) {
  const CashflowSide& s = cashflow_side(kind);
  auto db = app.lock_db();
  // The folder of the book this lock holds: a restore switches both together.
  const std::filesystem::path folder = attachments_dir(app);
  Connection& conn = db.conn();
  std::vector<std::string> stored_names;
  {
    Transaction tx(conn);
    reverse_ledger_entries(conn, s.ledger_source, id);
    stored_names = delete_owner_attachment_rows(conn, s.attachment_owner, id);
    if (conn.execute(std::string("DELETE FROM ") + s.schema.table() + " WHERE id = ?1", {id}) == 0)
      throw AppError(s.not_found);
    tx.commit();
  }
  // The rows are gone for good; their copies go now, each unless another row names it.
  remove_unnamed_files(conn, folder, stored_names);
}

std::vector<Category> list_categories(AppHandle& app, CashflowKind kind) {
  const std::string t = cashflow_side(kind).schema.category_table;
  const std::string sql =
      "SELECT c.id, c.name, c.description, c.parent_id, p.name AS parent_name, "
      "COALESCE(c.sort_order, 0) AS sort_order, COALESCE(c.is_active, 1) AS is_active FROM " +
      t + " c LEFT JOIN " + t +
      " p ON p.id = c.parent_id ORDER BY COALESCE(p.sort_order, c.sort_order), "
      "COALESCE(p.name, c.name), c.parent_id IS NOT NULL, c.sort_order, c.name";
  auto db = app.lock_db();
  return db.conn().query_rows(sql, {}, category_fields().reader());
}

int64_t insert_category(AppHandle& app, CashflowKind kind, const CategoryInput& in) {
  const std::string t = cashflow_side(kind).schema.category_table;
  const std::string name = trim_unicode_whitespace(in.name);
  if (name.empty()) throw AppError("نام سرفصل الزامی است");
  auto db = app.lock_db();
  Connection& conn = db.conn();
  if (in.parent_id) check_category_parent(conn, t, *in.parent_id, std::nullopt);
  const int64_t position =
      in.sort_order
          ? *in.sort_order
          : integer_or_zero(conn, "SELECT COALESCE(MAX(sort_order), -1) + 1 FROM " + t + " WHERE parent_id IS ?1",
                            {in.parent_id});
  try {
    NamedParams params = CategoryInput::fields().params(in);
    params.set("sort_order", position);
    conn.execute(CategoryInput::fields().insert_sql(t, {{"sort_order"}}), params);
  } catch (const AppError& e) {
    throw AppError(category_unique_error(e));
  }
  return conn.last_insert_rowid();
}

void update_category(AppHandle& app, CashflowKind kind, int64_t id, const CategoryInput& in) {
  const std::string t = cashflow_side(kind).schema.category_table;
  const std::string name = trim_unicode_whitespace(in.name);
  if (name.empty()) throw AppError("نام سرفصل الزامی است");
  auto db = app.lock_db();
  Connection& conn = db.conn();
  if (in.parent_id) {
    check_category_parent(conn, t, *in.parent_id, id);
    if (integer_or_zero(conn, "SELECT COUNT(*) FROM " + t + " WHERE parent_id = ?1", {id}) > 0)
      throw AppError(
          "این سرفصل زیرسرفصل دارد و نمی‌تواند خودش زیرسرفصل شود");
  }
  int64_t changed = 0;
  try {
    NamedParams params = CategoryInput::fields().params(in);
    params.set("sort_order", in.sort_order).set("id", id);
    changed = conn.execute(
        CategoryInput::fields().update_sql(t, {{"sort_order", "COALESCE(:sort_order, sort_order)"}}, "id = :id"),
        params);
  } catch (const AppError& e) {
    throw AppError(category_unique_error(e));
  }
  if (changed == 0) throw AppError("سرفصل پیدا نشد");
}

void delete_category(AppHandle& app, CashflowKind kind, int64_t id) {
  const CashflowTable& t = cashflow_side(kind).schema;
  const std::string categories = t.category_table;
  auto db = app.lock_db();
  Connection& conn = db.conn();
  if (integer_or_zero(conn, "SELECT COUNT(*) FROM " + categories + " WHERE parent_id = ?1", {id}) > 0)
    throw AppError("ابتدا زیرسرفصل‌های این سرفصل را حذف کنید");
  const int64_t used =
      integer_or_zero(conn, std::string("SELECT COUNT(*) FROM ") + t.table() + " WHERE category_id = ?1", {id});
  if (used > 0)
    throw AppError(
        "این سرفصل در " + std::to_string(used) +
        " سند ثبت‌شده استفاده شده است و حذف نمی‌شود؛ می‌توانید آن را غیرفعال کنید");
  if (conn.execute("DELETE FROM " + categories + " WHERE id = ?1", {id}) == 0) throw AppError("سرفصل پیدا نشد");
}

}  // namespace varqesh
