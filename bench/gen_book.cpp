// Fills a fresh book, through the program's own commands, with the records of a busy petty-cash fund:
// five years of expenses and top-ups, a deep category tree and several cash boxes and bank accounts.
//
//   varqesh-bench-gen [--expenses N] [--incomes N] [--seed S]
//
// The book is the one the program would open under $XDG_DATA_HOME (which must hold no book yet).
// Every record goes through run_command_blocking with the JSON arguments the page sends, so the
// rows (each record's stored day among them), the ledger entries and the balances are exactly what
// the program itself writes; run.sh makes the book again whenever this file changes. Only one
// thing differs from a normal run: the generator's connection commits without waiting for the disk
// (PRAGMA synchronous=OFF), which turns hours of syncs into a minute; the file is synced once at the
// end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/book.h"
#include "db/location.h"
#include "dispatch/dispatcher.h"
#include "util/json.h"

namespace varqesh::bench {
namespace {

constexpr int kExpenseCategories = 160;
constexpr int kIncomeCategories = 40;
constexpr int kAccounts = 10;
constexpr int kDays = 5 * 365 + 1;  // 2020-01-01 to 2024-12-31

Json call(AppHandle& app, const char* name, const Json& args) {
  Reply r = run_command_blocking(app, name, args);
  if (!r.ok) {
    std::cerr << "[Bench] " << name << " failed: " << r.error << "\n";
    std::exit(1);
  }
  return r.value;
}

std::string day_text(int offset) {
  std::tm tm{};
  tm.tm_year = 120;  // 2020
  tm.tm_mon = 0;
  tm.tm_mday = 1 + offset;
  tm.tm_hour = 12;
  std::mktime(&tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

std::string padded(const char* prefix, long long n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%06lld", prefix, n);
  return buf;
}

// Ids of a category side: the existing ones first, then new top-level groups of seven sub-categories
// until the side holds `want`.
std::vector<int64_t> fill_categories(AppHandle& app, const char* side, int want) {
  const std::string get = std::string("get_") + side + "_categories";
  const std::string add = std::string("add_") + side + "_category";
  std::vector<int64_t> ids;
  for (const Json& c : call(app, get.c_str(), Json::object())) ids.push_back(c["id"].get<int64_t>());
  int group = 0;
  int64_t parent = 0;
  int child = 0;
  while (static_cast<int>(ids.size()) < want) {
    if (parent == 0 || child == 7) {
      ++group;
      child = 0;
      parent = call(app, add.c_str(), {{"category", {{"name", "گروه " + std::to_string(group)}}}}).get<int64_t>();
      ids.push_back(parent);
      continue;
    }
    ++child;
    const std::string name = "زیرگروه " + std::to_string(group) + "-" + std::to_string(child);
    ids.push_back(call(app, add.c_str(), {{"category", {{"name", name}, {"parent_id", parent}}}}).get<int64_t>());
  }
  return ids;
}

const char* pick(std::mt19937_64& rng, const std::vector<const char*>& v) {
  return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
}

int run(int argc, char** argv) {
  long long expenses = 100000, incomes = 10000;
  unsigned long long seed = 1403;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--expenses")
      expenses = std::atoll(argv[i + 1]);
    else if (a == "--incomes")
      incomes = std::atoll(argv[i + 1]);
    else if (a == "--seed")
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    else {
      std::cerr << "usage: varqesh-bench-gen [--expenses N] [--incomes N] [--seed S]\n";
      return 2;
    }
  }
  // Never the user's own book: the data folder must be named, and absolutely (a relative one would
  // be passed over for the home folder's).
  const char* home = std::getenv("XDG_DATA_HOME");
  if (!home || home[0] != '/') {
    std::cerr << "[Bench] set XDG_DATA_HOME to an absolute folder for the new book\n";
    return 2;
  }
  AppHandle app;
  install_database_state(app);
  {
    auto db = app.lock_db();
    const int64_t present =
        db->query_row("SELECT COUNT(*) FROM expenses", {}, [](const Row& r) { return r.integer(0); });
    if (present != 0) {
      std::cerr << "[Bench] the book already holds expenses; give an empty data folder\n";
      return 1;
    }
    db->execute_batch("PRAGMA synchronous=OFF");
  }
  const auto started = std::chrono::steady_clock::now();
  std::mt19937_64 rng(seed);

  const std::vector<int64_t> expense_cats = fill_categories(app, "expense", kExpenseCategories);
  const std::vector<int64_t> income_cats = fill_categories(app, "income", kIncomeCategories);

  std::vector<int64_t> accounts;
  for (const Json& a : call(app, "get_financial_accounts", Json::object())) accounts.push_back(a["id"].get<int64_t>());
  static const std::vector<const char*> banks = {"ملت", "ملی", "صادرات", "تجارت", "پاسارگاد", "سامان"};
  for (int i = static_cast<int>(accounts.size()); i < kAccounts; ++i) {
    const bool cash = i % 3 == 0;
    Json account = {{"name", (cash ? "صندوق شعبه " : "حساب جاری ") + std::to_string(i)},
                    {"account_type", cash ? "cash" : "bank"},
                    {"initial_balance", 50000000 * (i + 1)}};
    if (!cash) account["bank_name"] = pick(rng, banks);
    accounts.push_back(call(app, "add_financial_account", {{"account", account}}).get<int64_t>());
  }

  // Dates: spread over the five years, a little busier towards the end, recorded in date order.
  struct Planned {
    int day;
    bool income;
  };
  std::vector<Planned> plan;
  plan.reserve(expenses + incomes);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (long long i = 0; i < expenses + incomes; ++i) {
    const int day = std::min(kDays - 1, static_cast<int>(std::sqrt(unit(rng)) * kDays));
    plan.push_back({day, i >= expenses});
  }
  std::stable_sort(plan.begin(), plan.end(), [](const Planned& a, const Planned& b) { return a.day < b.day; });

  static const std::vector<const char*> items = {
      "خرید لوازم التحریر", "پذیرایی جلسه", "کرایه تاکسی", "تعمیر چاپگر",      "خرید آب معدنی",  "هزینه پست",
      "خرید کارتریج",       "قبض برق",      "قبض آب",      "شارژ ساختمان",     "خرید چای و قند", "تعمیر کولر",
      "ایاب و ذهاب",        "خرید کاغذ A4", "هزینه پیک",   "خرید مواد شوینده", "تعمیر صندلی",    "خرید لامپ"};
  static const std::vector<const char*> suppliers = {"فروشگاه رضایی",
                                                     "لوازم اداری نوین",
                                                     "تاکسی سرویس آریا",
                                                     "خدمات فنی پارس",
                                                     "سوپرمارکت امید",
                                                     "پیک موتوری سریع",
                                                     "نوشت‌افزار مهر",
                                                     "تاسیسات البرز"};
  static const std::vector<const char*> methods = {"cash", "cash", "cash", "cash",     "cash",     "cash",
                                                   "card", "card", "card", "transfer", "transfer", "cheque"};
  std::lognormal_distribution<double> amount_dist(std::log(450000.0), 1.1);

  long long next_expense = 0, next_income = 0;
  for (const Planned& p : plan) {
    const std::string date = day_text(p.day);
    const double r = unit(rng);
    const char* status = r < 0.90 ? "paid" : r < 0.97 ? "pending" : "cancelled";
    const int64_t amount = std::max<int64_t>(1000, static_cast<int64_t>(amount_dist(rng)) / 1000 * 1000);
    const bool other_account = unit(rng) < 0.3;
    if (!p.income) {
      Json e = {{"expense_number", padded("EXP-", ++next_expense)},
                {"expense_date", date},
                {"category_id", expense_cats[std::uniform_int_distribution<size_t>(0, expense_cats.size() - 1)(rng)]},
                {"amount", amount},
                {"description", pick(rng, items)},
                {"payment_method", pick(rng, methods)},
                {"payment_status", status}};
      if (unit(rng) < 0.15) e["total_amount"] = amount + amount / 10;
      if (unit(rng) < 0.15) e["tax_amount"] = amount / 10;
      if (unit(rng) < 0.6) e["supplier_name"] = pick(rng, suppliers);
      if (unit(rng) < 0.3) e["supplier_phone"] = "0912" + std::to_string(1000000 + next_expense % 8999999);
      if (unit(rng) < 0.4) e["receipt_number"] = std::to_string(10000 + next_expense);
      if (unit(rng) < 0.1) e["notes"] = "پرداخت از محل تنخواه واحد اداری";
      if (other_account) e["account_id"] = accounts[std::uniform_int_distribution<size_t>(0, accounts.size() - 1)(rng)];
      call(app, "add_expense", {{"expense", e}});
    } else {
      Json in = {{"income_number", padded("INC-", ++next_income)},
                 {"income_date", date},
                 {"category_id", income_cats[std::uniform_int_distribution<size_t>(0, income_cats.size() - 1)(rng)]},
                 {"amount", amount * 20},
                 {"description", "شارژ تنخواه"},
                 {"payment_method", unit(rng) < 0.8 ? "transfer" : "cash"},
                 {"payment_status", r < 0.95 ? "received" : "pending"}};
      if (other_account)
        in["account_id"] = accounts[std::uniform_int_distribution<size_t>(0, accounts.size() - 1)(rng)];
      call(app, "add_income", {{"income", in}});
    }
    const long long done = next_expense + next_income;
    if (done % 10000 == 0) std::cerr << "[Bench] " << done << " records\n";
  }
  {
    auto db = app.lock_db();
    db->execute_batch("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA synchronous=FULL");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("generated %lld expenses, %lld incomes, %zu expense + %zu income categories, %zu accounts in %.1f s\n",
              next_expense, next_income, expense_cats.size(), income_cats.size(), accounts.size(), seconds);
  return 0;
}

}  // namespace
}  // namespace varqesh::bench

int main(int argc, char** argv) { return varqesh::bench::run(argc, argv); }
