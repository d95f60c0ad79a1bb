// The demonstration set: fixed rows written in one transaction, dated from today. Its money is posted
// through the account ledger, so the sample account's balance is the sum of its entries like that of
// any other account: the 50,000,000 top-up less the four expenses leaves 40,250,000.
#include <chrono>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "areas/accounts/account_types.h"
#include "areas/accounts/accounts.h"
#include "areas/accounts/ledger.h"
#include "areas/auth/current_user.h"
#include "areas/imprest/period_statuses.h"
#include "areas/maintenance/maintenance.h"
#include "db/schema.h"
#include "db/sql_text.h"
#include "db/sqlite.h"
#include "util/clock.h"
#include "util/error.h"

namespace varqesh {

namespace {

// Each text but the name and city fills two columns: write_sample_set binds phone to phone and
// phone_fax, and address to address and address_detail.
struct SampleContact {
  const char* name;
  const char* phone;
  const char* city;
  const char* address;
};

// The first one holds the imprest period.
constexpr SampleContact kSampleContacts[] = {
    {"علی رضایی", "09121234567", "تهران", "تنخواه\u200cگردان نمونه"},
    {"شرکت خدمات اداری پارس", "02188776655", "تهران", "تأمین\u200cکننده نمونه"},
    {"مریم احمدی", "09351234567", "کرج", "همکار نمونه"},
};

// days_ago counts back from today. The supplier is stored as plain text in supplier_name, with no
// link to a contact, even where it equals a contact's name as in SAMPLE-EXP-003.
struct SampleExpense {
  const char* number;
  int days_ago;
  int64_t amount;
  const char* description;
  const char* supplier;
};

// Each days_ago is below kPeriodDaysAgo, so every expense falls after the period's start and its
// top-up. A row added here also changes the count in SampleDataResult and the sum in the assertion
// below.
constexpr SampleExpense kSampleExpenses[] = {
    {"SAMPLE-EXP-001", 10, 3200000, "خرید لوازم\u200cالتحریر", "فروشگاه نمونه"},
    {"SAMPLE-EXP-002", 7, 1550000, "هزینه رفت\u200cوآمد", "تاکسی اینترنتی"},
    {"SAMPLE-EXP-003", 4, 3800000, "پذیرایی جلسه", "شرکت خدمات اداری پارس"},
    {"SAMPLE-EXP-004", 1, 1200000, "هزینه پست و ارسال", "دفتر پستی نمونه"},
};

// days_ahead counts forward from today; write_sample_set negates it to reuse days_ago.
struct SampleReminder {
  int days_ahead;
  const char* title;
  const char* description;
};

constexpr SampleReminder kSampleReminders[] = {
    {2, "بررسی اسناد دوره آزمایشی", "اسناد هزینه\u200cهای نمونه بررسی شوند"},
    {7, "یادآوری تسویه تنخواه", "مانده دوره آزمایشی کنترل شود"},
};

// Serves as the top-up income's amount and as the period's opening_amount, so the two agree; it
// stays under the period's cap of 75,000,000.
constexpr int64_t kTopUpAmount = 50000000;
constexpr int kPeriodDaysAgo = 14;
constexpr const char* kTopUpText = "شارژ اولیه تنخواه نمونه";
constexpr const char* kSampleColor = "#1677ff";
constexpr const char* kCategoryDescription = "سرفصل داده\u200cهای آزمایشی";
constexpr const char* kSampleExpenseCategory = "هزینه\u200cهای نمونه";
constexpr const char* kSampleIncomeCategory = "شارژ نمونه";
constexpr const char* kSampleTag = "نمونه";
constexpr const char* kSupplierTag = "تأمین\u200cکننده";

// Worked out at compile time: 50,000,000 less 3,200,000, 1,550,000, 3,800,000 and 1,200,000 is
// 40,250,000. Nothing writes this figure to the book; the ledger postings reach it on their own.
constexpr int64_t sample_balance() {
  int64_t balance = kTopUpAmount;
  for (const SampleExpense& e : kSampleExpenses) balance -= e.amount;
  return balance;
}
static_assert(sample_balance() == 40250000, "the sample account ends at 40,250,000, the sum of its entries");

// Names are matched with U+200C removed on both sides, so a category or tag the user spelled with or
// without the half-space is reused rather than doubled.
constexpr const char* kNameMatches = "REPLACE(name, char(8204), '') = ?1";

// The search starts again from the beginning after each erase and ends when no U+200C is left. The
// text is taken by value, so the caller keeps the original spelling for storing.
std::string without_zwnj(std::string text) {
  const std::string zwnj = "\u200c";
  for (size_t at; (at = text.find(zwnj)) != std::string::npos;) text.erase(at, zwnj.size());
  return text;
}

// The two category tables, the only names this file puts into SQL text.
enum class SampleCategory { Expense, Income };

// SQLite cannot bind a table name as a parameter, so the name is joined into the SQL text;
// choosing it by enum keeps it to these two literals.
const char* category_table(SampleCategory side) {
  return side == SampleCategory::Expense ? "expense_categories" : "income_categories";
}

// A subcategory of the same name is not taken, and the lowest id wins when several top-level names
// match. The argument must be stripped as well, because kNameMatches strips only the column.
int64_t top_level_category_id(Connection& conn, SampleCategory side, const std::string& name) {
  return conn.query_integer(std::string("SELECT id FROM ") + category_table(side) + " WHERE parent_id IS NULL AND " +
                                kNameMatches + " ORDER BY id LIMIT 1",
                            {without_zwnj(name)});
}

// The sample category of one side: inserted at the end of the top level unless it exists, then read
// back by name.
int64_t ensure_sample_category(Connection& conn, SampleCategory side, const std::string& name) {
  const std::string table = category_table(side);
  // ?1 is the stripped name for comparing and ?2 the name as spelled for storing. A category that
  // matches is left as it stands, whatever its description, order or active flag.
  conn.execute("INSERT INTO " + table + " (name, description, parent_id, sort_order, is_active) " +
                   "SELECT ?2, ?3, NULL, 900, 1 WHERE NOT EXISTS (SELECT 1 FROM " + table +
                   " WHERE parent_id IS NULL AND " + kNameMatches + ")",
               {without_zwnj(name), name, kCategoryDescription});
  // Read back by name because the INSERT may have added nothing, and last_insert_rowid would then
  // give the id of some earlier row.
  return top_level_category_id(conn, side, name);
}

// Works as ensure_sample_category does: a tag already there, with or without the half-space, is
// kept in its own spelling and its id is given.
int64_t ensure_tag(Connection& conn, const std::string& name) {
  conn.execute(
      std::string("INSERT INTO tags (name) SELECT ?2 WHERE NOT EXISTS (SELECT 1 FROM tags WHERE ") + kNameMatches + ")",
      {without_zwnj(name), name});
  return conn.query_integer(std::string("SELECT id FROM tags WHERE ") + kNameMatches + " ORDER BY id LIMIT 1",
                            {without_zwnj(name)});
}

// Accounts, categories, tags and reminders are not counted, so a book that holds only those still
// takes the sample set.
int64_t records_in_book(Connection& conn) {
  return conn.query_integer(
      "SELECT (SELECT COUNT(*) FROM contacts) + (SELECT COUNT(*) FROM expenses) + "
      "(SELECT COUNT(*) FROM incomes) + (SELECT COUNT(*) FROM imprest_periods)");
}

// Needs the caller's open transaction, since it stops at the first failing statement with earlier
// rows already written. The order matters: the account, holder, category and period ids are needed
// by the rows after them.
void write_sample_set(Connection& conn, const std::string& today) {
  // Every date derives from the one `today` passed in, so the set stays consistent even if
  // midnight passes while it is written.
  const auto days_ago = [&](int days) { return date_days_ago(today, days); };
  const std::optional<int64_t> created_by = current_user_context();

  // The account starts empty; the postings below bring it to its balance.
  conn.execute(
      "INSERT INTO financial_accounts (name, account_type, initial_balance, balance, bank_name, color, is_default, "
      "is_active, notes) VALUES (?1, " +
          sql_quoted(kAccountTypeBank) + ", 0, 0, ?2, ?3, 0, 1, ?4)",
      {"حساب بانکی نمونه", "بانک نمونه", kSampleColor, "این حساب همراه داده\u200cهای آزمایشی ایجاد شده است"});
  // Must be read before the next insert, which replaces the connection's last rowid.
  const int64_t account = conn.last_insert_rowid();

  int64_t holder = 0;
  for (const SampleContact& c : kSampleContacts) {
    conn.execute(
        "INSERT INTO contacts (name, type, phone, phone_fax, city, address, address_detail) "
        "VALUES (?1, 'customer', ?2, ?2, ?3, ?4, ?4)",
        {c.name, c.phone, c.city, c.address});
    // 0 means no holder yet, so only the first contact's id is kept. kSampleContacts[0] must
    // therefore stay the holder, as its name is also written to the period's holder_name.
    if (holder == 0) holder = conn.last_insert_rowid();
  }

  const int64_t sample_tag = ensure_tag(conn, kSampleTag);
  // The id is dropped: this tag is only made available, and no sample contact is linked to it.
  ensure_tag(conn, kSupplierTag);
  conn.execute("INSERT INTO contact_tags (contact_id, tag_id, slot) VALUES (?1, ?2, 1)", {holder, sample_tag});

  const int64_t expense_category = ensure_sample_category(conn, SampleCategory::Expense, kSampleExpenseCategory);
  // The id is fetched on the next line through sample_income_category_id, so the income is filed
  // under the same category that function reports to other callers.
  ensure_sample_category(conn, SampleCategory::Income, kSampleIncomeCategory);
  const int64_t income_category = sample_income_category_id(conn);

  const std::string period_start = days_ago(kPeriodDaysAgo);
  conn.execute(
      "INSERT INTO imprest_periods (period_number, title, holder_contact_id, holder_name, account_id, start_date, "
      "cap_amount, opening_amount, status, notes) "
      "VALUES ('SAMPLE-IMP-001', ?1, ?2, ?3, ?4, ?5, 75000000, ?6, " +
          sql_quoted(kImprestPeriodOpen) + ", ?7)",
      {"دوره آزمایشی جاری", holder, kSampleContacts[0].name, account, period_start, kTopUpAmount,
       "دوره ایجادشده برای آشنایی با امکانات برنامه"});
  const int64_t period = conn.last_insert_rowid();

  conn.execute(
      "INSERT INTO incomes (income_number, income_date, category_id, amount, total_amount, description, "
      "payment_method, payment_status, reference_number, customer_name, account_id, imprest_period_id, created_by, "
      "income_day) VALUES ('SAMPLE-INC-001', ?1, ?2, ?3, ?3, ?4, 'bank_transfer', 'received', 'DEMO-1001', ?5, ?6, "
      "?7, ?8, " +
          stored_day_sql("?1") + ")",
      {period_start, income_category, kTopUpAmount, kTopUpText, "واحد مالی", account, period, created_by});
  // last_insert_rowid is evaluated before the call begins, so it is still the income's id. The
  // income row itself does not move the balance; this entry does.
  post_ledger_entry(conn, account, period_start, kTopUpAmount, kLedgerIn, kSourceIncome, conn.last_insert_rowid(),
                    std::nullopt, std::string(kTopUpText));

  for (const SampleExpense& e : kSampleExpenses) {
    const std::string date = days_ago(e.days_ago);
    conn.execute(
        "INSERT INTO expenses (expense_number, expense_date, category_id, amount, total_amount, description, "
        "payment_method, payment_status, supplier_name, notes, account_id, imprest_period_id, created_by, "
        "expense_day) VALUES (?1, ?2, ?3, ?4, ?4, ?5, 'card', 'paid', ?6, ?7, ?8, ?9, ?10, " +
            stored_day_sql("?2") + ")",
        {e.number, date, expense_category, e.amount, e.description, e.supplier, "رکورد آزمایشی قابل حذف", account,
         period, created_by});
    // The balance falls with each entry: 50,000,000 to 46,800,000, 45,250,000, 41,450,000 and then
    // 40,250,000. The entry carries the expense's own date and id, so it can be traced back to its
    // source.
    post_ledger_entry(conn, account, date, e.amount, kLedgerOut, kSourceExpense, conn.last_insert_rowid(), std::nullopt,
                      std::string(e.description));
  }

  for (const SampleReminder& r : kSampleReminders) {
    conn.execute(
        "INSERT INTO calendar_reminders (event_date, title, description, event_type, color) "
        "VALUES (?1, ?2, ?3, 'financial', ?4)",
        {days_ago(-r.days_ahead), r.title, r.description, kSampleColor});
  }
}

}  // namespace

const RecordTable<SampleDataResult>& SampleDataResult::table() {
  using S = SampleDataResult;
  // Built once, on the first call; the language makes this initialisation safe between threads.
  static const RecordTable<S> table({
      computed<&S::contacts>("contacts"),
      computed<&S::expenses>("expenses"),
      computed<&S::incomes>("incomes"),
      computed<&S::reminders>("reminders"),
  });
  return table;
}

Json SampleDataResult::to_json() const { return table().to_json(*this); }

std::string date_days_ago(const std::string& base, int days) {
  namespace ch = std::chrono;
  int y = 0;
  unsigned m = 0, d = 0;
  char rest = 0;
  // The trailing %c must find nothing: sscanf gives 4 when a character is left over, so a
  // ten-character text with a one-digit month and a three-digit day is refused.
  const bool read = base.size() == 10 && std::sscanf(base.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &rest) == 3;
  const ch::year_month_day parsed{ch::year{y}, ch::month{m}, ch::day{d}};
  // ok() turns down days the calendar lacks, such as 02-30, before the conversion below relies on
  // the date.
  if (!read || !parsed.ok()) throw AppError("invalid date: " + base, ErrorKind::Other);
  // Counting in whole days carries over months and years: 03-01 less 1 day is 02-29 in a leap year
  // and 02-28 in others.
  const ch::year_month_day shifted{ch::sys_days{parsed} - ch::days{days}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(shifted.year()),
                static_cast<unsigned>(shifted.month()), static_cast<unsigned>(shifted.day()));
  return text;
}

int64_t sample_income_category_id(Connection& conn) {
  return top_level_category_id(conn, SampleCategory::Income, kSampleIncomeCategory);
}

SampleDataResult create_sample_data(AppHandle& app) {
  // Held to the end, so no record can slip in under this lock between the emptiness check and the
  // commit.
  auto db = app.lock_db();
  Connection& conn = db.conn();
  if (records_in_book(conn) > 0) throw AppError(kSampleDataRefusedText);
  const std::string today = local_today();
  // An exception before commit leaves through this object, which undoes every row written so far.
  Transaction tx(conn);
  write_sample_set(conn, today);
  tx.commit();
  // The counts are the struct's defaults, not a tally of rows, so they must be kept in step with
  // the sample arrays and the single income.
  return SampleDataResult{};
}

}  // namespace varqesh
