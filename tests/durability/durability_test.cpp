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
//   varqesh_durability_test            the test (GoogleTest)
//   varqesh_durability_test --child    the recording child; its book is the one under XDG_DATA_HOME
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
#include <fstream>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/book.h"
#include "dispatch/dispatcher.h"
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

std::string self_path() { return fs::read_symlink("/proc/self/exe").string(); }

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child spawn_child(const fs::path& data_home) {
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
  char flag[] = "--child";
  char* argv[] = {const_cast<char*>(exe.c_str()), flag, nullptr};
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
    const int left = timeout_ms - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, lines == 0 ? 0 : std::max(left, 0)) <= 0) return;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    buffer.append(buf, static_cast<size_t>(n));
  }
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
  {
    // The book with a second account, so that the expenses post to two accounts.
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    AppHandle app;
    install_database_state(app);
    const Reply r = run_command_blocking(
        app, "add_financial_account", {{"account", {{"name", "حساب جاری"}, {"initial_balance", 5000000}}}});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.value.get<int64_t>(), 2);
  }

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
    kill(c.pid, SIGKILL);
    int status = 0;
    waitpid(c.pid, &status, 0);
    drain(c.out, out, 0, 0);
    close(c.out);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++kills_mid_run;
    else ADD_FAILURE() << "run " << run << ": the child ended before the kill, status " << status;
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
  std::printf("[Durability] %zu expenses answered as saved over %d kills\n", saved.size(), kills_mid_run);
  EXPECT_EQ(kills_mid_run, 20);
  EXPECT_GT(saved.size(), 20u) << "too few expenses were recorded for the kills to mean anything";
  fs::remove_all(home);
}

}  // namespace
}  // namespace varqesh

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--child") == 0) return varqesh::run_child();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
