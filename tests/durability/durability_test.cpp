// The book survives being killed mid-write. A child process records paid cash expenses one after
// another through the real command bodies and prints each id the command answered as saved; the test
// kills it with SIGKILL at random points of its progress, twenty times on the same book, and after
// every kill checks that the book is intact, that every account's balance equals the sum of its
// ledger entries, and that every expense answered as saved is there with its one ledger entry.
//
// The kill moments follow the child's own progress, never a clock: most runs kill the child right
// after it has answered a random number of expenses (so the kill lands somewhere in the next one),
// and every fourth run kills it once it has made a random number of read and write system calls (as
// /proc/<pid>/io counts them), which lands anywhere in its start, the opening of the book included.
//
// A second child changes the book every way the office does (edits, deletes, transfers and their
// cancellations, debts to a contact, payments to it and their cancellations), killed thirty times;
// after each restart every answered change must hold and the interrupted one be whole or absent.
//
//   varqesh_durability_test                  the tests (GoogleTest)
//   varqesh_durability_test --child          the recording child; its book is the one under XDG_DATA_HOME
//   varqesh_durability_test --mixed-child    the child of every kind of change, on the same book
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/book.h"
#include "db/sqlite.h"
#include "dispatch/dispatcher.h"
#include "reliability/counts.h"
#include "util/json.h"

extern char** environ;

namespace varqesh {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// About the read and write system calls a child makes from its start to its first answer on a book
// that is already there (measured here: 80 to 110): a kill after a random number of them up to this
// lands anywhere in the start, the recovery of a write-ahead log left by the last kill included.
constexpr long kStartSystemCalls = 100;

// The child: records expenses until it is killed, or ends by itself after a bounded run.
int run_child() {
  AppHandle app;
  install_database_state(app);
  const auto started = Clock::now();
  for (int i = 0; i < 100000 && Clock::now() - started < std::chrono::seconds(10); ++i) {
    const Json args = {{"expense",
                        {{"expense_date", "2024-06-01"},
                         {"category_id", 1},
                         {"amount", 1000 + i % 977},
                         {"description", "خرید لوازم التحریر"},
                         {"payment_method", "cash"},
                         {"payment_status", "paid"},
                         {"account_id", i % 3 == 0 ? Json(2) : Json(nullptr)}}}};
    const Reply r = run_command_blocking(app, "add_expense", args);
    if (!r.ok) {
      std::fprintf(stderr, "add_expense failed: %s\n", r.error.c_str());
      return 1;
    }
    // One write per line: a line in the pipe is whole or absent, whenever the kill lands.
    const std::string line = std::to_string(r.value.get<int64_t>()) + "\n";
    if (write(1, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
  }
  return 0;
}

// One line to the test in one write: a line in the pipe is whole or absent, whenever the kill lands.
bool tell(const std::string& line) {
  const std::string text = line + "\n";
  return write(1, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// An expense's input; an edit names the expense's number, which it keeps.
Json expense_record(int64_t amount, int64_t account, const std::optional<std::string>& number = std::nullopt) {
  return {{"expense_number", number ? Json(*number) : Json(nullptr)},
          {"expense_date", "2024-06-01"},
          {"category_id", 1},
          {"amount", amount},
          {"description", "خرید لوازم التحریر"},
          {"payment_method", "cash"},
          {"payment_status", "paid"},
          {"account_id", account}};
}

// The contact that the mixed child owes and pays: the first one of the book.
constexpr int64_t kContact = 1;

// The mixed child: adds, edits and deletes paid expenses, transfers between the two accounts,
// cancels transfers, owes and pays the contact and cancels payments, at random, on whatever the book
// holds when it starts, until it is killed or a bounded run ends. Before each change it writes "T
// <change>"; once the command has answered, "A <change>", or "R <change>" for a refusal. The changes:
//   add                                  answered as: add <id> <amount> <account>
//   edit <id> <amount> <account>
//   del <id>
//   xfer <description> <amount> <source account>   answered with the transfer's id after them
//   cancel <transfer id>
//   debt <amount>                        answered as: debt <id> <amount>
//   pay <amount>                         answered as: pay <payment id> <amount>
//   unpay <payment id>
int run_mixed_child() {
  AppHandle app;
  install_database_state(app);
  std::vector<int64_t> expenses, transfers, payments;
  {
    auto db = app.lock_db();
    expenses = db->query_rows("SELECT id FROM expenses", {}, [](const Row& r) { return r.integer(0); });
    transfers = db->query_rows("SELECT id FROM account_transfers", {}, [](const Row& r) { return r.integer(0); });
    payments =
        db->query_rows("SELECT id FROM contact_manual_payments WHERE is_auto_credit = 0 AND status != 'cancelled'", {},
                       [](const Row& r) { return r.integer(0); });
  }
  std::mt19937_64 rng(static_cast<uint64_t>(getpid()) * 7919u + static_cast<uint64_t>(time(nullptr)));
  auto pick = [&](std::vector<int64_t>& from) -> int64_t {
    return from.empty() ? 0 : from[static_cast<size_t>(rng() % from.size())];
  };
  auto drop = [](std::vector<int64_t>& from, int64_t id) {
    from.erase(std::remove(from.begin(), from.end(), id), from.end());
  };
  const auto started = Clock::now();
  for (int i = 0; i < 100000 && Clock::now() - started < std::chrono::seconds(10); ++i) {
    const int op = static_cast<int>(rng() % 14);
    const int64_t amount = 100 + static_cast<int64_t>(rng() % 9000);
    const int64_t account = 1 + static_cast<int64_t>(rng() % 2);
    std::string change;
    Reply r;
    if (op == 10) {
      if (!tell("T debt " + std::to_string(amount))) return 1;
      r = run_command_blocking(
          app, "create_manual_debt_command",
          Json{{"debt", {{"contact_id", kContact}, {"amount", amount}, {"issue_date", "2024-06-03"}}}});
      change = r.ok ? "debt " + std::to_string(r.value.get<int64_t>()) + " " + std::to_string(amount) : "debt";
    } else if (op >= 11 && (op <= 12 || payments.empty())) {
      if (!tell("T pay " + std::to_string(amount))) return 1;
      r = run_command_blocking(app, "apply_contact_payment_out_command",
                               Json{{"contactId", kContact},
                                    {"payment",
                                     {{"payment_date", "2024-06-04"},
                                      {"payment_amount", amount},
                                      {"payment_method", "cash"},
                                      {"account_id", account}}}});
      change = "pay";
      if (r.ok) {
        // The answer names the payment's credit when it left one: the payment is the credit's source.
        auto db = app.lock_db();
        payments.push_back(
            db->query_integer("SELECT COALESCE(batch_source_id, id) FROM contact_manual_payments WHERE id = ?1",
                              {r.value.get<int64_t>()}));
        change = "pay " + std::to_string(payments.back()) + " " + std::to_string(amount);
      }
    } else if (op == 13) {
      const int64_t id = pick(payments);
      change = "unpay " + std::to_string(id);
      if (!tell("T " + change)) return 1;
      r = run_command_blocking(app, "cancel_contact_manual_payment", Json{{"paymentId", id}, {"hardDelete", false}});
      if (r.ok) drop(payments, id);
    } else if (op <= 3 || expenses.empty()) {
      if (!tell("T add")) return 1;
      r = run_command_blocking(app, "add_expense", Json{{"expense", expense_record(amount, account)}});
      if (r.ok) {
        expenses.push_back(r.value.get<int64_t>());
        change =
            "add " + std::to_string(expenses.back()) + " " + std::to_string(amount) + " " + std::to_string(account);
      } else {
        change = "add";
      }
    } else if (op <= 5) {
      const int64_t id = pick(expenses);
      change = "edit " + std::to_string(id) + " " + std::to_string(amount) + " " + std::to_string(account);
      if (!tell("T " + change)) return 1;
      std::optional<std::string> number;
      {
        auto db = app.lock_db();
        number = db->query_optional("SELECT expense_number FROM expenses WHERE id = ?1", {id},
                                    [](const Row& row) { return row.text(0); });
      }
      r = run_command_blocking(app, "update_expense",
                               Json{{"id", id}, {"expense", expense_record(amount, account, number)}});
    } else if (op == 6) {
      const int64_t id = pick(expenses);
      change = "del " + std::to_string(id);
      if (!tell("T " + change)) return 1;
      r = run_command_blocking(app, "delete_expense", Json{{"id", id}});
      if (r.ok) drop(expenses, id);
    } else if (op <= 8 || transfers.empty()) {
      const std::string description = "x-" + std::to_string(getpid()) + "-" + std::to_string(i);
      change = "xfer " + description + " " + std::to_string(amount) + " " + std::to_string(account);
      if (!tell("T " + change)) return 1;
      r = run_command_blocking(app, "transfer_between_accounts",
                               Json{{"transfer",
                                     {{"source_account_id", account},
                                      {"destination_account_id", 3 - account},
                                      {"amount", amount},
                                      {"transfer_date", "2024-06-02"},
                                      {"description", description}}}});
      if (r.ok) {
        auto db = app.lock_db();
        transfers.push_back(db->query_integer("SELECT MAX(id) FROM account_transfers"));
        change += " " + std::to_string(transfers.back());
      }
    } else {
      const int64_t id = pick(transfers);
      change = "cancel " + std::to_string(id);
      if (!tell("T " + change)) return 1;
      r = run_command_blocking(app, "cancel_account_transfer", Json{{"transferId", id}});
      if (r.ok) drop(transfers, id);
    }
    if (!tell((r.ok ? "A " : "R ") + change)) return 1;
  }
  return 0;
}

std::string self_path() { return fs::read_symlink("/proc/self/exe").string(); }

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child spawn_child(const fs::path& data_home, const char* mode = "--child") {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0) env_text.emplace_back(*e);
  }
  env_text.push_back("XDG_DATA_HOME=" + data_home.string());
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string exe = self_path();
  char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(mode), nullptr};
  Child c;
  if (posix_spawn(&c.pid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  c.out = fds[0];
  return c;
}

size_t line_count(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Reads what the child writes until `buffer` holds at least `lines` whole lines, the child closes its
// end, or `timeout_ms` pass; with `lines` 0, takes only what is there already.
void drain(int fd, std::string& buffer, size_t lines, int timeout_ms) {
  const auto t0 = Clock::now();
  char buf[4096];
  while (lines == 0 || line_count(buffer) < lines) {
    const int left =
        timeout_ms - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, lines == 0 ? 0 : std::max(left, 0)) <= 0) return;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    buffer.append(buf, static_cast<size_t>(n));
  }
}

// A new book under `home` with a second account (id 2), then whatever `more` adds to it.
void make_book_with_second_account(const fs::path& home, const std::function<void(AppHandle&)>& more = {}) {
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  AppHandle app;
  install_database_state(app);
  const Reply r = run_command_blocking(app, "add_financial_account",
                                       {{"account", {{"name", "حساب جاری"}, {"initial_balance", 5000000}}}});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.value.get<int64_t>(), 2);
  if (more) more(app);
}

// Kills the child, reaps it and reads what it wrote up to its end; true when the kill ended it.
bool kill_and_collect(Child& c, std::string& out) {
  kill(c.pid, SIGKILL);
  int status = 0;
  waitpid(c.pid, &status, 0);
  drain(c.out, out, 0, 0);
  close(c.out);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The read and write system calls the process has made so far; none once it is gone, or where the
// kernel does not count them.
std::optional<long> system_calls_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long value = 0, total = 0;
  bool counted = false;
  while (in >> key >> value) {
    if (key == "syscr:" || key == "syscw:") {
      total += value;
      counted = true;
    }
  }
  if (!counted) return std::nullopt;
  return total;
}

// Waits until the child has made `calls` read and write system calls, at most `timeout_ms`; at once
// where the kernel does not count them.
void wait_for_system_calls(pid_t pid, long calls, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < deadline) {
    const auto seen = system_calls_of(pid);
    if (!seen || *seen >= calls) return;
    sched_yield();
  }
}

std::vector<int64_t> answered_ids(const std::string& out) {
  std::vector<int64_t> ids;
  size_t start = 0;
  for (size_t nl = out.find('\n'); nl != std::string::npos; start = nl + 1, nl = out.find('\n', start)) {
    ids.push_back(std::stoll(out.substr(start, nl - start)));
  }
  return ids;
}

// A read of the book after a kill, on a plain connection of its own.
class Inspector {
 public:
  explicit Inspector(const fs::path& db) { sqlite3_open_v2(db.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr); }
  ~Inspector() { sqlite3_close(db_); }
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return out;
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        const auto* t = sqlite3_column_text(s, i);
        row.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
      }
      out.push_back(std::move(row));
    }
    sqlite3_finalize(s);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

TEST(Durability, KilledWhileRecordingPaidExpensesLosesNothingAnswered) {
  const fs::path home = fs::temp_directory_path() / ("varqesh-durability-" + std::to_string(getpid()));
  fs::remove_all(home);
  const fs::path db = home / "com.varqesh.app" / "varqesh.db";
  // The book with a second account, so that the expenses post to two accounts.
  ASSERT_NO_FATAL_FAILURE(make_book_with_second_account(home));

  std::mt19937 rng(std::random_device{}());
  std::set<int64_t> saved;
  int kills_mid_run = 0;
  for (int run = 0; run < 20; ++run) {
    Child c = spawn_child(home);
    ASSERT_GT(c.pid, 0);
    std::string out;
    // Every fourth kill lands at any point of the start, the opening of the book included; the
    // others once the child is recording.
    if (run % 4 == 0) {
      const long calls = std::uniform_int_distribution<long>(0, kStartSystemCalls)(rng);
      wait_for_system_calls(c.pid, calls, 5000);
    } else {
      const size_t answers = std::uniform_int_distribution<size_t>(1, 60)(rng);
      drain(c.out, out, answers, 10000);
      ASSERT_GE(line_count(out), answers) << "the child answered " << line_count(out) << " expenses in 10 s";
    }
    if (kill_and_collect(c, out))
      ++kills_mid_run;
    else
      ADD_FAILURE() << "run " << run << ": the child ended before the kill";
    for (int64_t id : answered_ids(out)) saved.insert(id);

    Inspector book(db);
    const auto integrity = book.rows("PRAGMA integrity_check");
    ASSERT_EQ(integrity.size(), 1u);
    EXPECT_EQ(integrity[0][0], "ok") << "run " << run;
    const auto off = book.rows(
        "SELECT a.id, a.balance, COALESCE((SELECT SUM(amount) FROM account_ledger_entries l WHERE l.account_id = a.id), 0) "
        "FROM financial_accounts a WHERE a.balance != COALESCE((SELECT SUM(amount) FROM account_ledger_entries l "
        "WHERE l.account_id = a.id), 0)");
    EXPECT_TRUE(off.empty()) << "run " << run << ": account " << off[0][0] << " balance " << off[0][1]
                             << " but its entries sum to " << off[0][2];
    const auto present = book.rows(
        "SELECT e.id FROM expenses e JOIN account_ledger_entries l ON l.source_type = 'expense' AND "
        "l.source_id = e.id AND l.amount = -e.total_amount AND l.account_id = e.account_id");
    std::set<int64_t> posted;
    for (const auto& row : present) posted.insert(std::stoll(row[0]));
    EXPECT_EQ(posted.size(), present.size()) << "an expense with more than one ledger entry";
    for (int64_t id : saved) {
      ASSERT_TRUE(posted.count(id)) << "run " << run << ": expense " << id << " was answered as saved but is gone";
    }
    const auto unposted = book.rows(
        "SELECT COUNT(*) FROM expenses e WHERE NOT EXISTS (SELECT 1 FROM account_ledger_entries l WHERE "
        "l.source_type = 'expense' AND l.source_id = e.id)");
    EXPECT_EQ(unposted[0][0], "0") << "a paid expense without its ledger entry";
  }
  reliability::report_count("[Durability] " + std::to_string(saved.size()) + " expenses answered as saved over " +
                            std::to_string(kills_mid_run) + " kills, all present");
  EXPECT_EQ(kills_mid_run, 20);
  EXPECT_GT(saved.size(), 20u) << "too few expenses were recorded for the kills to mean anything";
  fs::remove_all(home);
}

// What the test knows the book must hold: every change the mixed child answered, applied in order.
// The one change a kill interrupted may have happened or not; the book decides it, and must hold
// that change whole or not at all.
struct BookModel {
  struct Expense {
    int64_t amount = 0;
    int64_t account = 0;
  };
  std::map<int64_t, Expense> expenses;
  std::set<int64_t> deleted;
  std::map<std::string, int64_t> transfers;     // answered and not cancelled: description -> amount
  std::map<int64_t, std::string> transfer_ids;  // ids seen in the book: id -> description
  std::set<int64_t> cancelled;
  std::map<int64_t, int64_t> debts;     // id -> amount
  std::map<int64_t, int64_t> payments;  // answered and not cancelled: id -> amount
  std::set<int64_t> unpaid;             // payments answered as cancelled
  int answered = 0;
  std::map<std::string, int> answered_by_kind;
};

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Applies the child's answered changes; gives the change under way when the kill came (empty when
// none was).
std::vector<std::string> apply_answers(BookModel& m, const std::string& out) {
  std::vector<std::string> in_flight;
  size_t start = 0;
  for (size_t nl = out.find('\n'); nl != std::string::npos; start = nl + 1, nl = out.find('\n', start)) {
    const std::vector<std::string> w = words_of(out.substr(start, nl - start));
    if (w.size() < 2) continue;
    if (w[0] == "T") {
      in_flight.assign(w.begin() + 1, w.end());
      continue;
    }
    in_flight.clear();
    if (w[0] != "A") continue;
    ++m.answered;
    ++m.answered_by_kind[w[1]];
    if (w[1] == "add" && w.size() == 5) {
      m.expenses[std::stoll(w[2])] = {std::stoll(w[3]), std::stoll(w[4])};
    } else if (w[1] == "edit") {
      m.expenses[std::stoll(w[2])] = {std::stoll(w[3]), std::stoll(w[4])};
    } else if (w[1] == "del") {
      m.expenses.erase(std::stoll(w[2]));
      m.deleted.insert(std::stoll(w[2]));
    } else if (w[1] == "xfer" && w.size() == 6) {
      m.transfers[w[2]] = std::stoll(w[3]);
      m.transfer_ids[std::stoll(w[5])] = w[2];
    } else if (w[1] == "debt" && w.size() == 4) {
      m.debts[std::stoll(w[2])] = std::stoll(w[3]);
    } else if (w[1] == "pay" && w.size() == 4) {
      m.payments[std::stoll(w[2])] = std::stoll(w[3]);
    } else if (w[1] == "unpay") {
      m.payments.erase(std::stoll(w[2]));
      m.unpaid.insert(std::stoll(w[2]));
    } else if (w[1] == "cancel") {
      const int64_t id = std::stoll(w[2]);
      m.cancelled.insert(id);
      const auto it = m.transfer_ids.find(id);
      if (it != m.transfer_ids.end()) m.transfers.erase(it->second);
    }
  }
  return in_flight;
}

// Checks the book against the model after a kill, and settles the interrupted change from what the
// book holds.
void check_against_model(Inspector& book, BookModel& m, const std::vector<std::string>& in_flight, int run) {
  SCOPED_TRACE("run " + std::to_string(run));
  std::map<int64_t, BookModel::Expense> held;
  for (const auto& row : book.rows("SELECT id, amount, account_id FROM expenses")) {
    held[std::stoll(row[0])] = {std::stoll(row[1]), std::stoll(row[2])};
  }
  std::map<std::string, std::pair<int64_t, int64_t>> held_transfers;  // description -> id, amount
  for (const auto& row : book.rows("SELECT id, description, amount FROM account_transfers")) {
    held_transfers[row[1]] = {std::stoll(row[0]), std::stoll(row[2])};
    m.transfer_ids[std::stoll(row[0])] = row[1];
  }
  std::map<int64_t, int64_t> held_debts;
  for (const auto& row : book.rows("SELECT id, amount FROM manual_debts"))
    held_debts[std::stoll(row[0])] = std::stoll(row[1]);
  std::map<int64_t, std::pair<int64_t, std::string>> held_payments;  // id -> amount, status
  for (const auto& row : book.rows("SELECT id, amount, status FROM contact_manual_payments WHERE is_auto_credit = 0")) {
    held_payments[std::stoll(row[0])] = {std::stoll(row[1]), row[2]};
  }
  const std::string what = in_flight.empty() ? "" : in_flight[0];
  const int64_t subject =
      (what == "edit" || what == "del" || what == "cancel" || what == "unpay") ? std::stoll(in_flight[1]) : 0;

  // The interrupted change, whole or not at all: the book's state of its subject is taken over.
  if (what == "add") {
    for (const auto& [id, e] : held) {
      if (!m.expenses.count(id) && !m.deleted.count(id)) m.expenses[id] = e;
    }
  } else if (what == "edit") {
    const auto it = held.find(subject);
    if (it != held.end() && it->second.amount == std::stoll(in_flight[2]) &&
        it->second.account == std::stoll(in_flight[3])) {
      m.expenses[subject] = it->second;
    }
  } else if (what == "del") {
    if (!held.count(subject)) {
      m.expenses.erase(subject);
      m.deleted.insert(subject);
    }
  } else if (what == "debt") {
    for (const auto& [id, amount] : held_debts) {
      if (!m.debts.count(id)) m.debts[id] = amount;
    }
  } else if (what == "pay") {
    for (const auto& [id, p] : held_payments) {
      if (!m.payments.count(id) && !m.unpaid.count(id)) m.payments[id] = p.first;
    }
  } else if (what == "unpay") {
    const auto it = held_payments.find(subject);
    if (it != held_payments.end() && it->second.second == "cancelled") {
      m.payments.erase(subject);
      m.unpaid.insert(subject);
    }
  } else if (what == "xfer") {
    if (held_transfers.count(in_flight[1])) m.transfers[in_flight[1]] = std::stoll(in_flight[2]);
  } else if (what == "cancel") {
    const auto it = m.transfer_ids.find(subject);
    bool still_there = false;
    for (const auto& [description, t] : held_transfers) still_there = still_there || t.first == subject;
    if (!still_there && it != m.transfer_ids.end()) {
      m.transfers.erase(it->second);
      m.cancelled.insert(subject);
    }
  }

  for (const auto& [id, e] : m.expenses) {
    const auto it = held.find(id);
    ASSERT_NE(it, held.end()) << "expense " << id << " was answered as saved but is gone";
    EXPECT_EQ(it->second.amount, e.amount) << "expense " << id << " does not hold its last answered amount";
    EXPECT_EQ(it->second.account, e.account) << "expense " << id << " is not on its last answered account";
  }
  for (const auto& [id, e] : held) {
    EXPECT_TRUE(m.expenses.count(id)) << "expense " << id << " is in the book but was never answered";
  }
  for (int64_t id : m.deleted) EXPECT_FALSE(held.count(id)) << "expense " << id << " was answered as deleted";
  for (const auto& [description, amount] : m.transfers) {
    const auto it = held_transfers.find(description);
    ASSERT_NE(it, held_transfers.end()) << "transfer " << description << " was answered but is gone";
    EXPECT_EQ(it->second.second, amount);
  }
  for (const auto& [description, t] : held_transfers) {
    EXPECT_TRUE(m.transfers.count(description))
        << "transfer " << t.first << " is in the book but was not answered or was cancelled";
  }
  for (int64_t id : m.cancelled) {
    EXPECT_EQ(book.rows("SELECT 1 FROM account_transfers WHERE id = " + std::to_string(id)).size(), 0u)
        << "transfer " << id << " was answered as cancelled";
  }
  for (const auto& [id, amount] : held_debts) {
    EXPECT_EQ(m.debts.count(id) ? m.debts.at(id) : -1, amount) << "debt " << id << " is not as answered";
  }
  EXPECT_EQ(held_debts.size(), m.debts.size()) << "an answered debt is gone";
  for (const auto& [id, p] : held_payments) {
    const bool answered = m.payments.count(id) != 0;
    EXPECT_TRUE(answered || m.unpaid.count(id)) << "payment " << id << " is in the book but was never answered";
    if (answered) {
      EXPECT_EQ(p.first, m.payments.at(id)) << "payment " << id;
      EXPECT_NE(p.second, "cancelled") << "payment " << id << " was answered and never cancelled";
    } else {
      EXPECT_EQ(p.second, "cancelled") << "payment " << id << " was answered as cancelled";
    }
    const std::string sum = book.rows(
        "SELECT COALESCE(SUM(amount), 0) FROM account_ledger_entries WHERE source_type = "
        "'manual_payment' AND source_id = " +
        std::to_string(id))[0][0];
    EXPECT_EQ(sum, answered ? std::to_string(-p.first) : "0") << "payment " << id << " in the accounts' ledger";
  }
  for (const auto& [id, amount] : m.payments) EXPECT_TRUE(held_payments.count(id)) << "payment " << id << " is gone";
  // Every expense has its one entry, every transfer its two, and no entry outlives its record.
  EXPECT_TRUE(book.rows("SELECT e.id FROM expenses e WHERE (SELECT COUNT(*) FROM account_ledger_entries l WHERE "
                        "l.source_type = 'expense' AND l.source_id = e.id AND l.amount = -e.total_amount AND "
                        "l.account_id = e.account_id) != 1")
                  .empty());
  EXPECT_TRUE(book.rows("SELECT t.id FROM account_transfers t WHERE (SELECT COUNT(*) FROM account_ledger_entries l "
                        "WHERE l.source_type = 'transfer' AND l.source_id = t.id AND ((l.account_id = "
                        "t.source_account_id AND l.amount = -t.amount) OR (l.account_id = t.destination_account_id "
                        "AND l.amount = t.amount))) != 2")
                  .empty());
  EXPECT_TRUE(book.rows("SELECT l.id FROM account_ledger_entries l WHERE (l.source_type = 'expense' AND NOT EXISTS "
                        "(SELECT 1 FROM expenses e WHERE e.id = l.source_id)) OR (l.source_type = 'transfer' AND NOT "
                        "EXISTS (SELECT 1 FROM account_transfers t WHERE t.id = l.source_id))")
                  .empty());
  EXPECT_TRUE(book.rows("SELECT expense_number FROM expenses GROUP BY expense_number HAVING COUNT(*) > 1").empty())
      << "a record number given twice";
}

TEST(Durability, KilledWhileEditingDeletingTransferringAndPayingKeepsEveryAnsweredChange) {
  const fs::path home = fs::temp_directory_path() / ("varqesh-durability-mixed-" + std::to_string(getpid()));
  fs::remove_all(home);
  const fs::path db = home / "com.varqesh.app" / "varqesh.db";
  ASSERT_NO_FATAL_FAILURE(make_book_with_second_account(home, [](AppHandle& app) {
    auto db = app.lock_db();
    db->execute("INSERT INTO contacts (name) VALUES ('طرف حساب')");
    ASSERT_EQ(db->last_insert_rowid(), kContact);
  }));
  constexpr int kRuns = 30;
  std::mt19937 rng(std::random_device{}());
  BookModel model;
  int kills = 0, interrupted = 0;
  for (int run = 0; run < kRuns; ++run) {
    Child c = spawn_child(home, "--mixed-child");
    ASSERT_GT(c.pid, 0);
    std::string out;
    if (run % 5 == 0) {
      wait_for_system_calls(c.pid, std::uniform_int_distribution<long>(0, kStartSystemCalls)(rng), 5000);
    } else {
      // Lines come in pairs, "T" and its answer: an odd count stops inside a change.
      const size_t lines = std::uniform_int_distribution<size_t>(2, 120)(rng);
      drain(c.out, out, lines, 10000);
      ASSERT_GE(line_count(out), lines) << "the child wrote " << line_count(out) << " lines in 10 s";
    }
    if (kill_and_collect(c, out))
      ++kills;
    else
      ADD_FAILURE() << "run " << run << ": the child ended before the kill";
    const std::vector<std::string> in_flight = apply_answers(model, out);
    if (!in_flight.empty()) ++interrupted;

    Inspector book(db);
    const auto integrity = book.rows("PRAGMA integrity_check");
    ASSERT_EQ(integrity.size(), 1u);
    ASSERT_EQ(integrity[0][0], "ok") << "run " << run;
    const auto off = book.rows(
        "SELECT a.id, a.balance, COALESCE((SELECT SUM(amount) FROM account_ledger_entries l WHERE l.account_id = a.id), 0) "
        "FROM financial_accounts a WHERE a.balance != COALESCE((SELECT SUM(amount) FROM account_ledger_entries l "
        "WHERE l.account_id = a.id), 0)");
    ASSERT_TRUE(off.empty()) << "run " << run << ": account " << off[0][0] << " balance " << off[0][1]
                             << " but its entries sum to " << off[0][2];
    check_against_model(book, model, in_flight, run);
    {
      // The contact's ledger, as the program reads it after the restart, agrees with its summary.
      AppHandle app;
      install_database_state(app);
      const Reply summaries = run_command_blocking(app, "get_contact_summaries", Json::object());
      const Reply ledger = run_command_blocking(app, "get_contact_ledger", {{"contactId", kContact}});
      ASSERT_TRUE(summaries.ok && ledger.ok) << summaries.error << ledger.error;
      // A contact without documents or active payments has no summary (the list shows it with
      // zeros, whatever it is owed by manual debts).
      const std::string key = std::to_string(kContact);
      if (summaries.value.contains(key)) {
        EXPECT_EQ(ledger.value["net_balance"].get<int64_t>(), summaries.value[key]["net_balance"].get<int64_t>())
            << "run " << run;
      } else {
        EXPECT_EQ(book.rows("SELECT id FROM contact_manual_payments WHERE status != 'cancelled' AND is_auto_credit = 0")
                      .size(),
                  0u)
            << "run " << run << ": a contact with active payments has no summary";
      }
    }
    if (::testing::Test::HasFailure()) break;
  }
  reliability::report_count("[Durability] " + std::to_string(model.answered) +
                            " changes answered (adds, edits, deletes, transfers and their cancellations, debts, "
                            "payments and their cancellations) over " +
                            std::to_string(kills) + " kills, " + std::to_string(interrupted) +
                            " of them inside a change; " + std::to_string(model.expenses.size()) + " expenses and " +
                            std::to_string(model.transfers.size()) + " transfers and " +
                            std::to_string(model.payments.size() + model.unpaid.size()) +
                            " payments checked after the last");
  EXPECT_EQ(kills, kRuns);
  EXPECT_GT(model.answered, 100) << "too few changes were made for the kills to mean anything";
  for (const char* kind : {"add", "edit", "del", "xfer", "cancel", "debt", "pay", "unpay"}) {
    EXPECT_GT(model.answered_by_kind[kind], 0) << "no " << kind << " was answered";
  }
  fs::remove_all(home);
}

}  // namespace
}  // namespace varqesh

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--child") == 0) return varqesh::run_child();
  if (argc == 2 && std::strcmp(argv[1], "--mixed-child") == 0) return varqesh::run_mixed_child();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
