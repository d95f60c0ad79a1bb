// The benchmarks of the book at scale. Each works on its own copy of a generated book (see
// gen_book.cpp) and prints its figures as plain "name: value" lines.
//
//   varqesh-bench --book FILE --page-host EXE --work DIR [--window EXE [--bare-view EXE --page-dir DIR]]
//                 [--rounds N] [--adds N]
//
//   list     get_expenses through the page host's POST /ipc, beside the same statement printed by the
//            sqlite3 command-line tool in JSON mode, round by round in the same run; then where the
//            host's time goes (the statement written as text, the envelope) measured in this process,
//            beside the earlier way through records and a tree of JSON values; and the cashflow
//            screen's page of a Jalali month, filtered by its days and searched as "1403/05", beside
//            the tool answering the same rows by the stored day.
//   add      add_expense of a paid cash expense, one call at a time through the real command bodies,
//            with its number sent and numbered by the program, beside the same three statements on a
//            bare connection with the program's settings.
//   startup  start of the page host on the book to its first answered command and to the expense list.
//   lan      the LAN server in this process on the book beside the page host's POST /ipc on a copy
//            of its own: four kept-alive clients calling a small read (get_financial_accounts, 10
//            accounts; get_default_financial_account_id, one value) through each, in turns in the
//            same run; also an unknown command (the LAN layer alone) and /api/health.
//   backup   backup_database of a fresh book with 100 MiB of attachments, beside `zip -r` of the same
//            files (the book's file and its attachments folder), round by round in the same run.
//   window   the real window on a display of its own (Xvfb), started in turns beside a bare web view
//            (bare_view.cpp: the same window and web view settings loading the page's own files, its
//            scripts parsed and not run, and a static table), on an empty book and on the book, each
//            kind with its data home and cache kept from start to start: from the start to the first
//            rows of the expense table drawn (the bare page drawn), and the proportional memory of
//            each process tree then and 5 s later.
//            Then the bridge's round trip in the window: 1,000 small calls one after another, and
//            ten list reads sent together.
//   body     (on demand) a long request body on the page channel: messages of 10 and 50 MiB of each
//            kind the page sends long, each to a fresh page host; the time to the answer and the
//            host's peak memory above its idle size.
//
// The page host and the LAN server listen on 127.0.0.1 only; every child is stopped before the
// program ends.
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/book.h"
#include "areas/auth/password_hash.h"
#include "areas/cashflow/cashflow.h"
#include "dispatch/dispatcher.h"
#include "server/lan_server.h"
#include "timing.h"
#include "util/json.h"

extern char** environ;

namespace varqesh::bench {
namespace {

namespace fs = std::filesystem;
void line(const std::string& name, double value, const char* unit) {
  std::printf("%-44s %12.2f %s\n", (name + ":").c_str(), value, unit);
}
void line_text(const std::string& name, const std::string& value) {
  std::printf("%-44s %s\n", (name + ":").c_str(), value.c_str());
}

[[noreturn]] void fail(const std::string& what) {
  std::fflush(stdout);
  std::cerr << "[Bench] " << what << std::endl;
  std::exit(1);
}

// The book the program opens under `data_home`, copied fresh from the generated one.
fs::path fresh_copy(const fs::path& book, const fs::path& data_home) {
  const fs::path dir = data_home / "com.varqesh.app";
  fs::remove_all(data_home);
  fs::create_directories(dir);
  fs::copy_file(book, dir / "varqesh.db");
  return dir / "varqesh.db";
}

// The book of the program's data home `data_home` replaced by a copy of `book` (its journal files
// gone with it); everything else in the data home stays as the last start left it.
void replace_book(const fs::path& book, const fs::path& data_home) {
  const fs::path db = data_home / "com.varqesh.app" / "varqesh.db";
  fs::create_directories(db.parent_path());
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(db.string() + suffix);
  fs::copy_file(book, db);
}

// A child process whose standard output comes through a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;

  static Child spawn(const std::vector<std::string>& args, const std::optional<fs::path>& data_home,
                     const std::vector<std::string>& extra_env = {}) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // The environment, with the data folder and the given variables in place of their own values.
    auto replaced = [&](const char* entry) {
      if (std::strncmp(entry, "XDG_DATA_HOME=", 14) == 0) return true;
      for (const std::string& e : extra_env) {
        if (std::strncmp(entry, e.c_str(), e.find('=') + 1) == 0) return true;
      }
      return false;
    };
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      if (!replaced(*e)) env_text.emplace_back(*e);
    }
    if (data_home) env_text.push_back("XDG_DATA_HOME=" + data_home->string());
    for (const std::string& e : extra_env) env_text.push_back(e);
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    Child c;
    const int rc = posix_spawnp(&c.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) fail("cannot start " + args[0] + ": " + std::strerror(rc));
    c.out = fds[0];
    return c;
  }

  // Reads until `stop` says enough of the output has come, or the time-out ends, or the output ends.
  std::string read_until(const std::function<bool(const std::string&)>& stop, int timeout_ms, std::string so_far = {}) {
    const auto t0 = Clock::now();
    char buf[1 << 16];
    while (!stop(so_far)) {
      const int left = timeout_ms - static_cast<int>(ms_since(t0));
      if (left <= 0) break;
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      const ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) break;
      so_far.append(buf, static_cast<size_t>(n));
    }
    return so_far;
  }

  // Waits for the child to end; after `grace_ms` it is killed.
  int finish(int grace_ms) {
    if (pid < 0) return 0;
    int status = 0;
    const auto t0 = Clock::now();
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (ms_since(t0) > grace_ms) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      usleep(2000);
    }
    pid = -1;
    if (out >= 0) close(out);
    out = -1;
    return status;
  }

  void stop() {
    if (pid > 0) kill(pid, SIGTERM);
    finish(5000);
  }
};

// The page host on a data folder, with its port once it listens.
struct Host {
  Child child;
  int port = 0;

  static std::optional<int> port_in(const std::string& out) {
    const std::string mark = "listening on http://127.0.0.1:";
    const size_t at = out.find(mark);
    if (at == std::string::npos) return std::nullopt;
    const size_t end = out.find('\n', at);
    if (end == std::string::npos) return std::nullopt;
    return std::atoi(out.c_str() + at + mark.size());
  }

  void start(const std::string& exe, const fs::path& data_home) {
    child = Child::spawn({exe, "--port", "0"}, data_home);
    const std::string out = child.read_until([](const std::string& s) { return port_in(s).has_value(); }, 30000);
    const auto p = port_in(out);
    if (!p) {
      child.stop();
      fail("the page host did not start: " + out);
    }
    port = *p;
  }
};

// Posts one command and gives the answer's text; fails the run on anything but an "ok" answer.
std::string ipc(httplib::Client& client, const std::string& cmd, const Json& args) {
  const Json message = {{"cmd", cmd}, {"args", args}};
  auto res = client.Post("/ipc", message.dump(), "application/json");
  if (!res || res->status != 200) fail("POST /ipc " + cmd + " failed");
  if (res->body.compare(0, 10, "{\"ok\":true") != 0) fail(cmd + " answered " + res->body.substr(0, 300));
  return res->body;
}

std::unique_ptr<httplib::Client> client_for(int port) {
  auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
  c->set_connection_timeout(10);
  c->set_read_timeout(120);
  c->set_write_timeout(30);
  c->set_keep_alive(true);
  c->set_tcp_nodelay(true);
  return c;
}

// The listing statement of get_expenses, as the command runs it: its columns and tables, and its order.
const std::string kListSelect =
    "SELECT e.id, e.expense_number, e.expense_date, e.category_id, c.name, e.amount, e.total_amount, "
    "e.description, e.payment_method, e.payment_status, e.reference_number, e.receipt_number, e.supplier_name, "
    "e.supplier_phone, e.supplier_address, e.tax_amount, e.notes, e.created_at, e.imprest_period_id, e.account_id "
    "FROM expenses e INNER JOIN expense_categories c ON e.category_id = c.id";
const std::string kListOrder = " ORDER BY e.expense_date DESC, e.id DESC";
const std::string kListSql = kListSelect + kListOrder;

// What the sqlite3 command-line tool prints in JSON mode for `sql` on the book, read only; fails the
// run if the tool fails.
std::string sqlite3_json(const fs::path& db, const std::string& sql) {
  Child cli = Child::spawn({"sqlite3", "-readonly", "-json", db.string(), sql}, std::nullopt);
  const std::string out = cli.read_until([](const std::string&) { return false; }, 120000);
  const int status = cli.finish(1000);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("sqlite3 failed: " + sql.substr(0, 200));
  return out;
}

// A read of the cashflow screen that names a period, and the statements the sqlite3 tool answers the
// same rows with: the count of every matching row, then the first page of 20.
struct PeriodRead {
  const char* what;
  Json query;
  std::string where;  // for the tool: the same rows, by the stored day and SQLite's own functions
};

// A Jalali month, Mordad 1403: 1403/05/01 to 1403/05/31.
const char* const kMonthFirst = "2024-07-22";
const char* const kMonthLast = "2024-08-21";

std::vector<PeriodRead> period_reads() {
  const std::string month = std::string("e.expense_day BETWEEN '") + kMonthFirst + "' AND '" + kMonthLast + "'";
  // Every text field searched as the tool can search it fastest (LIKE ignores the case of Latin
  // letters; the generated book's texts have no Persian digits), and the typed month as the run of
  // its days.
  auto holds = [](const std::string& expr) { return expr + " LIKE '%1403/05%'"; };
  const std::string searched =
      "(" + holds("e.expense_number") +
      " OR e.category_id IN (SELECT k.id FROM expense_categories k LEFT JOIN expense_categories kp ON kp.id = "
      "k.parent_id WHERE " +
      holds("CASE WHEN kp.name IS NOT NULL THEN kp.name || ' / ' || k.name ELSE k.name END") + ") OR " +
      holds("e.supplier_name") + " OR " + holds("e.description") + " OR " + month + ")";
  return {
      {"month filter", {{"date_from", kMonthFirst}, {"date_to", kMonthLast}, {"limit", 20}}, month},
      {"search \"1403/05\"", {{"search", "1403/05"}, {"match_date", true}, {"limit", 20}}, searched},
  };
}

// The ids of a page's rows, and the count beside them, from the answer of /ipc and from the tool's
// two JSON arrays.
std::pair<std::vector<int64_t>, int64_t> ipc_page(const std::string& answer) {
  const Json page = Json::parse(answer)["value"];
  std::vector<int64_t> ids;
  for (const Json& row : page["rows"]) ids.push_back(row["id"].get<int64_t>());
  return {ids, page["total"].get<int64_t>()};
}
std::pair<std::vector<int64_t>, int64_t> cli_page(const std::string& out) {
  const size_t split = out.find("]\n");
  if (split == std::string::npos) fail("sqlite3 printed no count: " + out.substr(0, 200));
  const Json count = Json::parse(out.substr(0, split + 1));
  const std::string rest = out.substr(split + 2);
  std::vector<int64_t> ids;
  if (rest.find('[') != std::string::npos) {
    for (const Json& row : Json::parse(rest)) ids.push_back(row["id"].get<int64_t>());
  }
  return {ids, count.at(0)["total"].get<int64_t>()};
}

// A period read's figures: the medians of both sides and the count of matching rows.
struct PeriodFigures {
  std::string what;
  double ipc_ms, cli_ms;
  int64_t total;
  double cli_start_ms;  // the tool's start, the book's opening and its schema read alone
};

// Each period read through /ipc beside the tool answering the same rows, round by round, the first
// round of each discarded; the answers must name the same rows.
std::vector<PeriodFigures> measure_period_reads(httplib::Client& client, const fs::path& db, int rounds) {
  std::vector<PeriodFigures> figures;
  for (const PeriodRead& p : period_reads()) {
    const std::string cli_sql =
        "SELECT COUNT(*) AS total FROM expenses e INNER JOIN expense_categories c ON "
        "e.category_id = c.id WHERE " +
        p.where + "; " + kListSelect + " WHERE " + p.where + kListOrder + " LIMIT 20;";
    const Json args = {{"query", p.query}};
    std::vector<double> ipc_ms, cli_ms, start_ms;
    std::string answer, out;
    for (int r = 0; r <= rounds; ++r) {
      auto t0 = Clock::now();
      answer = ipc(client, "get_expenses_page", args);
      const double t_ipc = ms_since(t0);
      t0 = Clock::now();
      out = sqlite3_json(db, cli_sql);
      const double t_cli = ms_since(t0);
      t0 = Clock::now();
      sqlite3_json(db, "SELECT COUNT(*) FROM sqlite_master");
      const double t_start = ms_since(t0);
      if (r == 0) continue;
      ipc_ms.push_back(t_ipc);
      cli_ms.push_back(t_cli);
      start_ms.push_back(t_start);
    }
    const auto page = ipc_page(answer);
    if (page != cli_page(out)) fail(std::string(p.what) + ": sqlite3 answers other rows");
    figures.push_back({p.what, median(ipc_ms), median(cli_ms), page.second, median(start_ms)});
  }
  return figures;
}

void print_period_reads(const std::vector<PeriodFigures>& figures) {
  for (const PeriodFigures& f : figures) {
    line("get_expenses_page, " + f.what + " via /ipc (median)", f.ipc_ms, "ms");
    line("sqlite3 -json same rows (median)", f.cli_ms, "ms");
    line("  of which its start and the schema read", f.cli_start_ms, "ms");
    line_text("  matching rows", std::to_string(f.total));
    line("ratio /ipc : sqlite3 -json (target <= 1.5)", f.ipc_ms / f.cli_ms, "x");
    line_text("target: " + f.what + " within 1.5x", f.ipc_ms <= 1.5 * f.cli_ms ? "met" : "missed");
  }
}

struct Options {
  fs::path book, page_host, work, window, bare, page_dir;
  int rounds = 7;
  int adds = 300;
};

void bench_list(const Options& o) {
  std::printf("== get_expenses over the whole table ==\n");
  const fs::path home = o.work / "list";
  const fs::path db = fresh_copy(o.book, home);
  Host host;
  host.start(o.page_host.string(), home);
  auto client = client_for(host.port);

  // One call outside the timing, to check the rows and warm both sides alike.
  const auto t_first = Clock::now();
  const std::string first = ipc(*client, "get_expenses", Json::object());
  const double first_ms = ms_since(t_first);
  const size_t rows = Json::parse(first)["value"].size();
  std::vector<double> ipc_ms, cli_ms;
  size_t ipc_bytes = first.size(), cli_bytes = 0;
  for (int r = 0; r <= o.rounds; ++r) {
    auto t0 = Clock::now();
    const std::string body = ipc(*client, "get_expenses", Json::object());
    const double t_ipc = ms_since(t0);
    ipc_bytes = body.size();

    t0 = Clock::now();
    const std::string out = sqlite3_json(db, kListSql);
    const double t_cli = ms_since(t0);
    cli_bytes = out.size();
    if (r == 0) continue;  // warm-up round of the tool
    ipc_ms.push_back(t_ipc);
    cli_ms.push_back(t_cli);
  }
  // The cashflow screen's first page, as it asks for it.
  std::vector<double> page_ipc_ms;
  const Json first_page_args = {{"query", {{"offset", 0}, {"limit", 20}}}};
  for (int r = 0; r <= o.rounds; ++r) {
    const auto t0 = Clock::now();
    ipc(*client, "get_expenses_page", first_page_args);
    if (r > 0) page_ipc_ms.push_back(ms_since(t0));
  }
  const std::vector<PeriodFigures> period_figures = measure_period_reads(*client, db, o.rounds);
  host.child.stop();

  const double ipc_med = median(ipc_ms), cli_med = median(cli_ms);
  line_text("rows listed", std::to_string(rows));
  line("get_expenses via /ipc, first call after start", first_ms, "ms");
  line("get_expenses via /ipc (median)", ipc_med, "ms");
  line("get_expenses via /ipc (best)", *std::min_element(ipc_ms.begin(), ipc_ms.end()), "ms");
  line("sqlite3 -json same rows (median)", cli_med, "ms");
  line("sqlite3 -json same rows (best)", *std::min_element(cli_ms.begin(), cli_ms.end()), "ms");
  line("answer size /ipc", ipc_bytes / 1048576.0, "MiB");
  line("output size sqlite3 -json", cli_bytes / 1048576.0, "MiB");
  line("ratio /ipc : sqlite3 -json (target <= 1.5)", ipc_med / cli_med, "x");

  // Where the host's time goes: the same steps in this process, on the same book, as the page host
  // runs them (the statement written as text, the envelope around it), beside the earlier way to
  // the same text (records, a tree of JSON values, its text).
  AppHandle app;
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  install_database_state(app);
  std::vector<double> t_text, t_env, t_records, t_tree;
  for (int r = 0; r < std::max(3, o.rounds / 2); ++r) {
    auto t0 = Clock::now();
    JsonText text = list_cashflow_text(app, CashflowKind::Expense);
    t_text.push_back(ms_since(t0));
    t0 = Clock::now();
    const std::string envelope = Reply(std::move(text)).envelope_text();
    t_env.push_back(ms_since(t0));

    t0 = Clock::now();
    const auto records = list_cashflow(app, CashflowKind::Expense);
    t_records.push_back(ms_since(t0));
    t0 = Clock::now();
    Json tree = Json::array();
    for (const auto& rec : records) tree.push_back(to_json(CashflowKind::Expense, rec));
    const std::string earlier = Reply(true, std::move(tree), {}).envelope_text();
    t_tree.push_back(ms_since(t0));
    if (earlier != envelope) fail("the text written from the statement differs from the records' JSON form");
  }
  // Best of the rounds: on a busy machine the least disturbed round is nearest the real cost.
  auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  line("  in process: statement written as text (best)", best(t_text), "ms");
  line("  in process: the envelope around it", best(t_env), "ms");
  line("  earlier way: statement + records", best(t_records), "ms");
  line("  earlier way: records to JSON values + text", best(t_tree), "ms");
  const double ipc_best = *std::min_element(ipc_ms.begin(), ipc_ms.end());
  const double cli_best = *std::min_element(cli_ms.begin(), cli_ms.end());
  line("  rest of /ipc (HTTP, sending, the client's read)", std::max(0.0, ipc_best - best(t_text) - best(t_env)), "ms");
  line("  best-round ratio", ipc_best / cli_best, "x");
  line_text("target: /ipc within 1.5x of sqlite3 -json", ipc_med <= 1.5 * cli_med ? "met" : "missed");

  // One page of 20 rows with the count of all matching rows, in this process and through /ipc.
  CashflowQuery first_page;
  first_page.limit = 20;
  CashflowQuery searched = first_page;
  searched.search = "تعمیر چاپگر";
  CashflowQuery by_day = first_page;
  by_day.search = "1403/05";
  by_day.match_date = true;
  CashflowQuery by_month = first_page;
  by_month.date_from = kMonthFirst;
  by_month.date_to = kMonthLast;
  const struct {
    const char* what;
    const CashflowQuery& query;
  } pages[] = {{"unfiltered", first_page},
               {"search of a description", searched},
               {"search of a Jalali month", by_day},
               {"filter by a Jalali month", by_month}};
  line("get_expenses_page via /ipc, first page unfiltered (median)", median(page_ipc_ms), "ms");
  print_period_reads(period_figures);
  for (const auto& p : pages) {
    std::vector<double> t_page;
    int64_t total = 0;
    for (int r = 0; r < std::max(3, o.rounds / 2); ++r) {
      const auto t0 = Clock::now();
      const JsonText page = cashflow_page_text(app, CashflowKind::Expense, p.query);
      t_page.push_back(ms_since(t0));
      total = Json::parse(page.text)["total"].get<int64_t>();
    }
    line(std::string("  in process: get_expenses_page first page, ") + p.what + " (best)", best(t_page), "ms");
    line_text(std::string("  matching rows, ") + p.what, std::to_string(total));
  }
}

// The three statements of recording a paid expense, on a connection opened as the program opens one.
class BareBook {
 public:
  explicit BareBook(const fs::path& db, const char* synchronous) {
    if (sqlite3_open_v2(db.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
      fail("bare open failed");
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_extended_result_codes(db_, 1);
    const std::string settings = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=") + synchronous +
                                 "; PRAGMA foreign_keys=ON; PRAGMA busy_timeout=5000; PRAGMA wal_autocheckpoint=1000;"
                                 " PRAGMA temp_store=MEMORY; PRAGMA cache_size=-20000;";
    exec(settings.c_str());
    insert_ = prepare(
        "INSERT INTO expenses (expense_number, expense_date, category_id, amount, total_amount, description, "
        "payment_method, payment_status, reference_number, receipt_number, supplier_name, supplier_phone, "
        "supplier_address, tax_amount, notes, account_id, imprest_period_id, created_by, expense_day) VALUES "
        "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)");
    ledger_ = prepare(
        "INSERT INTO account_ledger_entries (account_id, entry_date, amount, direction, source_type, source_id, "
        "counterparty_account_id, description) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    balance_ = prepare("UPDATE financial_accounts SET balance = balance + ?1 WHERE id = ?2");
  }
  ~BareBook() {
    sqlite3_finalize(insert_);
    sqlite3_finalize(ledger_);
    sqlite3_finalize(balance_);
    sqlite3_close(db_);
  }

  void add(const std::string& number, const std::string& date, int64_t category, int64_t amount, int64_t account) {
    exec("BEGIN DEFERRED");
    sqlite3_bind_text(insert_, 1, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert_, 2, date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert_, 3, category);
    sqlite3_bind_int64(insert_, 4, amount);
    sqlite3_bind_int64(insert_, 5, amount);
    sqlite3_bind_text(insert_, 6, "خرید لوازم التحریر", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert_, 7, "cash", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert_, 8, "paid", -1, SQLITE_STATIC);
    for (int i = 9; i <= 13; ++i) sqlite3_bind_null(insert_, i);
    sqlite3_bind_int64(insert_, 14, 0);
    sqlite3_bind_null(insert_, 15);
    sqlite3_bind_int64(insert_, 16, account);
    sqlite3_bind_null(insert_, 17);
    sqlite3_bind_null(insert_, 18);
    sqlite3_bind_text(insert_, 19, date.c_str(), -1, SQLITE_TRANSIENT);  // the day of an ISO date is the date
    run(insert_);
    const int64_t id = sqlite3_last_insert_rowid(db_);
    sqlite3_bind_int64(ledger_, 1, account);
    sqlite3_bind_text(ledger_, 2, date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(ledger_, 3, -amount);
    sqlite3_bind_text(ledger_, 4, "out", -1, SQLITE_STATIC);
    sqlite3_bind_text(ledger_, 5, "expense", -1, SQLITE_STATIC);
    sqlite3_bind_int64(ledger_, 6, id);
    sqlite3_bind_null(ledger_, 7);
    sqlite3_bind_text(ledger_, 8, "خرید لوازم التحریر", -1, SQLITE_STATIC);
    run(ledger_);
    sqlite3_bind_int64(balance_, 1, -amount);
    sqlite3_bind_int64(balance_, 2, account);
    run(balance_);
    exec("COMMIT");
  }

 private:
  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) fail(std::string("bare: ") + (err ? err : sql));
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
      fail(std::string("bare prepare: ") + sqlite3_errmsg(db_));
    return s;
  }
  void run(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) fail(std::string("bare step: ") + sqlite3_errmsg(db_));
    sqlite3_reset(s);
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* ledger_ = nullptr;
  sqlite3_stmt* balance_ = nullptr;
};

// A paid cash expense as the page's form sends it, with or without the number it proposed.
Json paid_expense(int64_t n, bool with_number) {
  Json e = {{"expense_date", "2025-01-15"},        {"category_id", 1},         {"amount", 250000 + n},
            {"description", "خرید لوازم التحریر"}, {"payment_method", "cash"}, {"payment_status", "paid"}};
  // A sent number outside the "EXP-" series, so that the numbers the program gives in the same run
  // never meet one.
  if (with_number) e["expense_number"] = "B-" + std::to_string(n);
  return Json{{"expense", e}};
}

int64_t default_account(const fs::path& db) {
  sqlite3* h = nullptr;
  sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(h, "SELECT id FROM financial_accounts WHERE is_default = 1 AND is_active = 1 ORDER BY id LIMIT 1",
                     -1, &s, nullptr);
  const int64_t id = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 1;
  sqlite3_finalize(s);
  sqlite3_close(h);
  return id;
}

// Seconds taken by `call(i)` for i = from .. from+n-1, one after another.
double seconds_for(int from, int n, const std::function<void(int)>& call) {
  const auto t0 = Clock::now();
  for (int i = from; i < from + n; ++i) call(i);
  return ms_since(t0) / 1000.0;
}

void bench_add(const Options& o) {
  std::printf("== add_expense, paid cash, one call at a time ==\n");
  const int64_t first = 200001;  // numbers above every generated one
  for (const char* sync : {"FULL", "OFF"}) {
    const bool durable = std::strcmp(sync, "FULL") == 0;
    const std::string tag = durable ? "" : " [synchronous=OFF]";
    const fs::path home = o.work / "add";
    const fs::path db = fresh_copy(o.book, home);
    const fs::path bare_db = fresh_copy(o.book, o.work / "add-bare");
    const int64_t account = default_account(db);

    AppHandle app;
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    install_database_state(app);
    if (!durable) app.lock_db()->execute_batch("PRAGMA synchronous=OFF");
    BareBook bare(bare_db, sync);
    auto add = [&](int64_t n, bool numbered) {
      Reply r = run_command_blocking(app, "add_expense", paid_expense(n, numbered));
      if (!r.ok) fail("add_expense: " + r.error);
    };
    auto add_bare = [&](int64_t n) {
      bare.add("EXP-" + std::to_string(n), "2025-01-15", 1, 250000 + n % 1000, account);
    };
    for (int i = 0; i < 5; ++i) {  // warm-up
      add(first + i, true);
      add(0, false);
      add_bare(first + i);
    }
    // Blocks of the three, taking turns, so that all meet the same disk and the same load.
    const int block = 25;
    double program_s = 0, numbered_s = 0, bare_s = 0;
    int done = 0;
    for (int from = first + 10; done < o.adds; from += block, done += block) {
      program_s += seconds_for(from, block, [&](int i) { add(i, true); });
      bare_s += seconds_for(from, block, [&](int i) { add_bare(i); });
      numbered_s += seconds_for(0, block, [&](int) { add(0, false); });
    }
    const double program = done / program_s, bare_rate = done / bare_s, numbered = done / numbered_s;
    line("add_expense, number sent (calls/s)" + tag, program, "/s");
    line("add_expense, numbered by the program (calls/s)" + tag, numbered, "/s");
    line("bare SQLite, same statements (calls/s)" + tag, bare_rate, "/s");
    line("ratio bare : add_expense" + std::string(durable ? " (target <= 2)" : tag), bare_rate / program, "x");
    line("ratio bare : numbered add_expense" + std::string(durable ? " (target <= 2)" : tag), bare_rate / numbered,
         "x");
    if (durable) {
      const int n = 20;
      const double s_num = seconds_for(0, n, [&](int) {
        if (!run_command_blocking(app, "generate_expense_number", Json::object()).ok) fail("generate_expense_number");
      });
      line("generate_expense_number (per call)", s_num * 1000 / n, "ms");
    }
  }

  // The same call through the page host, as the page makes it.
  const fs::path home = o.work / "add-ipc";
  fresh_copy(o.book, home);
  Host host;
  host.start(o.page_host.string(), home);
  auto client = client_for(host.port);
  for (int i = 0; i < 5; ++i) ipc(*client, "add_expense", paid_expense(first + i, true));
  const double ipc_s =
      seconds_for(first + 10, o.adds, [&](int i) { ipc(*client, "add_expense", paid_expense(i, true)); });
  host.child.stop();
  line("add_expense via /ipc, number sent (calls/s)", o.adds / ipc_s, "/s");
}

void bench_startup(const Options& o) {
  std::printf("== start-up of the page host on the book ==\n");
  const fs::path home = o.work / "startup";
  fresh_copy(o.book, home);
  std::vector<double> to_listen, to_answer, to_list;
  for (int r = 0; r < std::max(3, o.rounds - 2); ++r) {
    const auto t0 = Clock::now();
    Host host;
    host.start(o.page_host.string(), home);
    to_listen.push_back(ms_since(t0));
    auto client = client_for(host.port);
    ipc(*client, "get_financial_accounts", Json::object());
    to_answer.push_back(ms_since(t0));
    ipc(*client, "get_expenses", Json::object());
    to_list.push_back(ms_since(t0));
    host.child.stop();
  }
  line("start to listening (median)", median(to_listen), "ms");
  line("start to first answered command (median)", median(to_answer), "ms");
  line("start to first answered command (worst)", *std::max_element(to_answer.begin(), to_answer.end()), "ms");
  line("start to expense list answered (median)", median(to_list), "ms");
  line_text("target: first answer under 1000 ms", median(to_answer) < 1000 ? "met" : "missed");
}

// ---- a long body on the page channel ----

// The resident size of a process and its peak since it started, in MiB (/proc/PID/status).
std::pair<double, double> rss_and_peak_mib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string name;
  double rss = 0, peak = 0;
  for (std::string text; std::getline(in, text);) {
    long long kib = 0;
    if (std::sscanf(text.c_str(), "VmRSS: %lld kB", &kib) == 1) rss = kib / 1024.0;
    if (std::sscanf(text.c_str(), "VmHWM: %lld kB", &kib) == 1) peak = kib / 1024.0;
  }
  return {rss, peak};
}

// One message of about `bytes` bytes, of each kind the page sends long: the bytes of a PDF as the
// PDF saver sends them (a list of numbers; written to a file, and refused for a folder that does
// not exist), a spreadsheet as base64 text, a long Persian text in a setting, and a text the reader
// refuses (no JSON).
std::vector<std::pair<std::string, std::string>> long_bodies(size_t bytes, const fs::path& dir) {
  std::mt19937 random(7);
  std::string list;
  list.reserve(bytes + 16);
  while (list.size() < bytes) {
    list += std::to_string(random() % 256);
    list += ',';
  }
  list.back() = ']';
  list.insert(list.begin(), '[');
  const auto files = [&](const fs::path& path) {
    return R"({"cmd":"write_file_bytes","args":{"path":)" + Json(path.string()).dump() + R"(,"bytes":)" + list +
           R"(},"load":"bench"})";
  };
  std::string base64;
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < bytes / 4 * 4; ++i) base64 += kAlphabet[random() % 64];
  std::string persian;
  while (persian.size() < bytes) persian += "\u0648\u0631\u0642\u0634 ";
  return {
      {"PDF bytes as a list, written", files(dir / "out.pdf")},
      {"PDF bytes as a list, refused (no such folder)", files(dir / "missing" / "out.pdf")},
      {"base64 text, written", R"({"cmd":"write_file_base64","args":{"path":)" +
                                   Json((dir / "out.xlsx").string()).dump() + R"(,"base64Data":")" + base64 +
                                   R"("},"load":"bench"})"},
      {"Persian text in a setting",
       R"({"cmd":"set_setting","args":{"key":"bench_text","value":")" + persian + R"("},"load":"bench"})"},
      {"no JSON, refused", R"({"cmd":"set_setting","args":{"key":"bench_text","value":")" + persian},
  };
}

void bench_body(const Options& o) {
  std::printf("== a long request body on the page channel (the page host's POST /ipc) ==\n");
  const fs::path home = o.work / "body";
  const fs::path out = o.work / "body-files";
  bool met = true;
  for (const size_t mib : {10, 50}) {
    fs::remove_all(out);
    fs::create_directories(out);
    for (const auto& [what, body] : long_bodies(mib << 20, out)) {
      fs::remove_all(home);
      fs::create_directories(home);
      Host host;
      host.start(o.page_host.string(), home);
      auto client = client_for(host.port);
      ipc(*client, "get_setting", {{"key", "theme"}});
      const double idle = rss_and_peak_mib(host.child.pid).first;
      const auto t0 = Clock::now();
      auto res = client->Post("/ipc", body, "application/json");
      const double ms = ms_since(t0);
      const double peak = rss_and_peak_mib(host.child.pid).second;
      if (!res || res->status != 200) fail("POST /ipc of a long body failed");
      host.child.stop();
      const double body_mib = body.size() / 1048576.0;
      const double ratio = (peak - idle) / body_mib;
      const std::string answer = res->body.substr(0, 40);
      std::printf("%s, %.1f MiB body: %.0f ms, peak %.1f MiB above the idle %.1f MiB (%.2fx the body); %s\n",
                  what.c_str(), body_mib, ms, peak - idle, idle, ratio, answer.c_str());
      met = met && ratio <= 4 && ms <= 2000;
    }
  }
  fs::remove_all(out);
  line_text("target: peak within 4x the body above idle, answer within 2 s", met ? "met" : "missed");
}

// ---- the window ----

// Every process below `root` (the web view's processes), found through their parents.
std::vector<pid_t> descendants_of(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parent_of;  // pid, parent
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    FILE* f = std::fopen((entry.path() / "stat").c_str(), "r");
    if (!f) continue;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // pid (comm) state ppid ...: the name may hold blanks and brackets, so read after its last ')'.
    const char* close = std::strrchr(buf, ')');
    if (!close) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(close + 1, " %c %d", &state, &ppid) == 2) parent_of.emplace_back(std::atoi(name.c_str()), ppid);
  }
  std::vector<pid_t> out{root};
  for (size_t i = 0; i < out.size(); ++i) {
    for (const auto& [pid, ppid] : parent_of) {
      if (ppid == out[i]) out.push_back(pid);
    }
  }
  return out;
}

// The proportional set size of the processes, in MiB: each shared page counted once in all.
double pss_mib(const std::vector<pid_t>& pids) {
  double kib = 0;
  for (const pid_t pid : pids) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/smaps_rollup").c_str(), "r");
    if (!f) continue;
    char line_text[256];
    while (std::fgets(line_text, sizeof line_text, f)) {
      long long value = 0;
      if (std::sscanf(line_text, "Pss: %lld kB", &value) == 1) kib += static_cast<double>(value);
    }
    std::fclose(f);
  }
  return kib / 1024;
}

// The page script of a measured start: once the cashflow lists are in the page's store and the
// expense table shows its rows (or its empty text, for a book without expenses) with no spinner, it
// waits for the next frame to be painted and reports. The bare web view's page draws its static
// rows with the page's style sheet; there it reports at the frame after its scripts are parsed.
const char* kRowsDrawnScript = R"JS((function () {
  const post = (m) => window.webkit.messageHandlers.varqeshTest.postMessage(JSON.stringify(m));
  const bare = location.protocol === 'bare:';
  const loaded = () => performance.getEntriesByName(bare ? 'bare:scripts-parsed' : 'varqesh:cashflow-lists-loaded').length > 0;
  const drawn = () => bare ? document.querySelector('tr.row') :
    document.querySelector('.ant-table-tbody tr.ant-table-row, .ant-table-tbody .ant-table-placeholder') &&
    !document.querySelector('.ant-table-wrapper .ant-spin-spinning');
  (function check() {
    if (loaded() && drawn()) requestAnimationFrame(() => setTimeout(() => post({ log: 'rows-drawn' }), 0));
    else setTimeout(check, 5);
  })();
})();)JS";

// The page script of the bridge's round trip, on the empty book once the first screen is drawn and
// a second and a half has let the start-up reads end: 1,000 calls of one small command one after
// another, each sent when the one before has answered (a read of one setting through a worker, and
// a shell command answered on the main loop), and ten list reads sent together, as the shell's
// start sends them (the median of 21 turns of the last answer).
const char* kRoundTripScript = R"JS((function () {
  const post = (m) => window.webkit.messageHandlers.varqeshTest.postMessage(JSON.stringify(m));
  const bridge = window.__VARQESH_BRIDGE__;
  const report = (name, ms) => post({ log: 'figure ' + name + ' ' + ms.toFixed(4) });
  async function oneAfterAnother(name, args, calls) {
    const t0 = performance.now();
    for (let i = 0; i < calls; i++) await bridge.invoke(name, args);
    return (performance.now() - t0) / calls;
  }
  const LISTS = ['get_contacts', 'get_expense_categories', 'get_income_categories', 'get_imprest_periods',
    'get_financial_accounts', 'get_accounts_summary', 'get_pending_expense_total', 'get_notifications',
    'get_tags', 'get_default_financial_account_id'];
  async function together() {
    const t0 = performance.now();
    const each = await Promise.all(LISTS.map((name) => bridge.invoke(name, {}).then(() => performance.now() - t0)));
    return Math.max(...each);
  }
  async function run() {
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await oneAfterAnother('get_setting', { key: 'theme' }, 100);  // warm-up
    report('get_setting', await oneAfterAnother('get_setting', { key: 'theme' }, 1000));
    report('plugin', await oneAfterAnother('plugin:window|is_maximized', {}, 1000));
    const slowest = [];
    for (let i = 0; i < 21; i++) slowest.push(await together());
    slowest.sort((a, b) => a - b);
    report('together', slowest[10]);
    post({ log: 'round-trip-done' });
  }
  (function check() {
    const drawn = document.querySelector('.ant-table-tbody .ant-table-placeholder, .ant-table-tbody tr.ant-table-row');
    if (drawn && bridge) run().catch((e) => post({ log: 'figure error ' + String(e) }));
    else setTimeout(check, 20);
  })();
})();)JS";

// An empty book as the program makes it at its first start.
fs::path make_empty_book(const fs::path& work) {
  const fs::path home = work / "empty-book";
  fs::remove_all(home);
  {
    AppHandle app;
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    install_database_state(app);
  }
  return home / "com.varqesh.app" / "varqesh.db";
}

void write_text_file(const fs::path& path, const char* text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) fail("cannot write " + path.string());
  std::fputs(text, f);
  std::fclose(f);
}

// The bytes the page loads from its scheme before its first screen: the document, the scripts it
// names (the entry and the chunks it preloads) and its style sheets, as the page build wrote them.
struct PageSizes {
  std::uintmax_t html = 0, script = 0, style = 0;
};

PageSizes page_sizes(const fs::path& dist) {
  PageSizes sizes;
  const fs::path index = dist / "index.html";
  std::ifstream in(index, std::ios::binary);
  if (!in) fail("no page build at " + dist.string() + " (run npm run build in ui/)");
  std::ostringstream text;
  text << in.rdbuf();
  const std::string html = text.str();
  sizes.html = html.size();
  // Every "/assets/..." the document names.
  for (size_t at = html.find("\"/assets/"); at != std::string::npos; at = html.find("\"/assets/", at + 1)) {
    const size_t end = html.find('"', at + 1);
    const std::string name = html.substr(at + 2, end - at - 2);
    const std::uintmax_t size = fs::file_size(dist / name);
    if (name.ends_with(".js"))
      sizes.script += size;
    else if (name.ends_with(".css"))
      sizes.style += size;
  }
  return sizes;
}

// Starts `args` on a display and waits for `mark` in its output; gives the time from the start, the
// output, and the PSS of its process tree then and 5 s later.
struct Start {
  double ms = 0, pss_drawn = 0, pss_settled = 0;
  std::string out;
};

Start start_and_wait(const std::vector<std::string>& args, const fs::path& home, const std::string& display,
                     const fs::path& cache_home, const fs::path& script, const std::string& mark, bool settle) {
  Start s;
  const auto t0 = Clock::now();
  Child child = Child::spawn(
      args, home, {display, "XDG_CACHE_HOME=" + cache_home.string(), "VARQESH_TEST_SCRIPT=" + script.string()});
  s.out = child.read_until([&](const std::string& out) { return out.find(mark) != std::string::npos; }, 180000);
  s.ms = ms_since(t0);
  const bool ok = s.out.find(mark) != std::string::npos;
  const std::vector<pid_t> processes = descendants_of(child.pid);
  s.pss_drawn = pss_mib(processes);
  if (settle && ok) {
    child.read_until([](const std::string&) { return false; }, 5000);  // keeps its output flowing meanwhile
    s.pss_settled = pss_mib(descendants_of(child.pid));
  }
  child.stop();
  for (const pid_t pid : processes) kill(pid, SIGKILL);  // a web process left behind
  if (!ok) fail(args[0] + " did not report " + mark + ": " + s.out.substr(0, 2000));
  return s;
}

// A "[Test] figure NAME VALUE" line of the output, or a failure of the run.
double figure_in(const std::string& out, const std::string& name) {
  const std::string key = "[Test] figure " + name + " ";
  const size_t at = out.find(key);
  if (at == std::string::npos) fail("no figure " + name + " in: " + out.substr(0, 2000));
  return std::atof(out.c_str() + at + key.size());
}

void bench_window(const Options& o) {
  std::printf("== the window: start to first rows drawn and memory, beside a bare web view ==\n");
  if (o.window.empty()) {
    line_text("skipped", "no window program given (--window)");
    return;
  }
  const fs::path drawn_script = o.work / "rows-drawn.js", trip_script = o.work / "round-trip.js";
  write_text_file(drawn_script, kRowsDrawnScript);
  write_text_file(trip_script, kRoundTripScript);
  const fs::path empty = make_empty_book(o.work);
  // Each kind of start has a data home of its own, kept from start to start as a user's is (the web
  // view's data and cache folders in it); only the book is copied afresh. The other caches (under
  // XDG_CACHE_HOME) are one folder for all, kept likewise. The warm-up start fills them.
  const fs::path empty_home = o.work / "window-empty", book_home = o.work / "window-book",
                 bare_home = o.work / "window-bare", cache_home = o.work / "window-cache";
  for (const fs::path& dir : {empty_home, book_home, bare_home, cache_home}) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  std::vector<std::string> bare;
  if (!o.bare.empty()) {
    const PageSizes sizes = page_sizes(o.page_dir);
    bare = {o.bare.string(), "--page-dir", o.page_dir.string(), "--data-dir", (bare_home / "bare-view").string()};
    line("page at start: document, scripts, styles", (sizes.html + sizes.script + sizes.style) / 1024.0, "KiB");
  }
  Child xvfb =
      Child::spawn({"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, std::nullopt);
  const std::string number =
      xvfb.read_until([](const std::string& out) { return out.find('\n') != std::string::npos; }, 20000);
  if (number.find('\n') == std::string::npos) {
    xvfb.stop();
    fail("Xvfb did not start");
  }
  const std::string display = "DISPLAY=:" + number.substr(0, number.find('\n'));

  struct Figures {
    std::vector<double> drawn_ms, pss_drawn, pss_settled;
    void add(const Start& s) {
      drawn_ms.push_back(s.ms);
      pss_drawn.push_back(s.pss_drawn);
      pss_settled.push_back(s.pss_settled);
    }
  };
  auto program_once = [&](const fs::path& book, const fs::path& script, const std::string& mark, bool settle) {
    const fs::path home = book == empty ? empty_home : book_home;
    replace_book(book, home);
    return start_and_wait({o.window.string()}, home, display, cache_home, script, mark, settle);
  };
  auto bare_once = [&]() {
    return start_and_wait(bare, bare_home, display, cache_home, drawn_script, "[Test] rows-drawn", true);
  };
  // Warm-up of the page's files and fonts in the system's caches.
  program_once(empty, drawn_script, "[Test] rows-drawn", false);
  if (!bare.empty()) bare_once();
  Figures plain, small, big;
  for (int r = 0; r < std::max(3, o.rounds / 2); ++r) {
    if (!bare.empty()) plain.add(bare_once());
    small.add(program_once(empty, drawn_script, "[Test] rows-drawn", true));
    big.add(program_once(o.book, drawn_script, "[Test] rows-drawn", true));
  }
  std::vector<double> trip, plugin, together;
  for (int r = 0; r < 3; ++r) {
    const Start s = program_once(empty, trip_script, "[Test] round-trip-done", false);
    trip.push_back(figure_in(s.out, "get_setting"));
    plugin.push_back(figure_in(s.out, "plugin"));
    together.push_back(figure_in(s.out, "together"));
  }
  xvfb.stop();
  if (!bare.empty()) {
    line("bare web view: start to page drawn (median)", median(plain.drawn_ms), "ms");
    line("empty book: start to rows drawn (median)", median(small.drawn_ms), "ms");
    line("ratio empty book : bare web view (target <= 1.2)", median(small.drawn_ms) / median(plain.drawn_ms), "x");
    line("bare web view: PSS at page drawn (median)", median(plain.pss_drawn), "MiB");
    line("empty book: PSS at rows drawn (median)", median(small.pss_drawn), "MiB");
    line("ratio empty book : bare, PSS at drawn (target <= 1.3)", median(small.pss_drawn) / median(plain.pss_drawn),
         "x");
    line("bare web view: PSS 5 s later (median)", median(plain.pss_settled), "MiB");
    line("empty book: PSS 5 s later (median)", median(small.pss_settled), "MiB");
    line("ratio empty book : bare, PSS 5 s later", median(small.pss_settled) / median(plain.pss_settled), "x");
  } else {
    line("empty book: start to rows drawn (median)", median(small.drawn_ms), "ms");
    line("empty book: PSS at rows drawn (median)", median(small.pss_drawn), "MiB");
    line("empty book: PSS 5 s later (median)", median(small.pss_settled), "MiB");
  }
  line("100k book: start to rows drawn (median)", median(big.drawn_ms), "ms");
  line("ratio 100k : empty (target <= 1.5)", median(big.drawn_ms) / median(small.drawn_ms), "x");
  line("100k book: PSS at rows drawn (median)", median(big.pss_drawn), "MiB");
  line("100k book: PSS 5 s later (median)", median(big.pss_settled), "MiB");
  line("ratio 100k : empty, PSS at rows drawn (target <= 2)", median(big.pss_drawn) / median(small.pss_drawn), "x");
  line("ratio 100k : empty, PSS 5 s later", median(big.pss_settled) / median(small.pss_settled), "x");
  line("bridge: get_setting, 1000 one after another (per call)", median(trip), "ms");
  line("bridge: a shell command, 1000 one after another (per call)", median(plugin), "ms");
  line("bridge: ten list reads sent together, the last answer", median(together), "ms");
  line_text("target: one small call's round trip under 1 ms", median(trip) < 1 ? "met" : "missed");
  if (!bare.empty()) {
    line_text("target: start within 1.2x of the bare web view",
              median(small.drawn_ms) / median(plain.drawn_ms) <= 1.2 ? "met" : "missed");
    line_text("target: PSS within 1.3x of the bare web view",
              median(small.pss_drawn) / median(plain.pss_drawn) <= 1.3 ? "met" : "missed");
  }
}

// Calls per second of `clients` kept-alive connections, each calling `call` in a loop for `seconds`.
double rate_of(int clients, double seconds, const std::function<void(httplib::Client&)>& prepare,
               const std::function<void(httplib::Client&)>& call, int port) {
  std::vector<std::unique_ptr<httplib::Client>> conns;
  for (int i = 0; i < clients; ++i) {
    conns.push_back(client_for(port));
    prepare(*conns.back());
  }
  std::atomic<bool> go{false}, stop{false};
  std::atomic<int64_t> calls{0};
  std::vector<std::thread> threads;
  for (auto& c : conns) {
    threads.emplace_back([&, conn = c.get()] {
      while (!go) std::this_thread::yield();
      while (!stop) {
        call(*conn);
        ++calls;
      }
    });
  }
  const auto t0 = Clock::now();
  go = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  return calls / std::chrono::duration<double>(Clock::now() - t0).count();
}

void bench_lan(const Options& o) {
  std::printf("== LAN server beside the page host's channel: four kept-alive clients, a small read ==\n");
  // The LAN server in this process on a copy of the book, with the program's own dispatch.
  const fs::path home = o.work / "lan";
  fresh_copy(o.book, home);
  AppHandle app;
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  install_database_state(app);
  app.lock_db()->execute("INSERT INTO users (username, password_hash, is_active) VALUES ('bench', ?1, 1)",
                         {hash_password("bench pass")});
  LanServerOptions options;
  options.host = "127.0.0.1";
  options.port = 0;
  LanServer server(app, options);
  std::string error;
  if (!server.bind(error)) fail("LAN server: " + error);
  std::thread serving([&] { server.serve(); });
  const int lan_port = server.port();

  // The page host on a copy of its own: the same commands through its POST /ipc, as the window's
  // page reaches them.
  const fs::path host_home = o.work / "lan-host";
  fresh_copy(o.book, host_home);
  Host host;
  host.start(o.page_host.string(), host_home);

  auto login = [](httplib::Client& c) {
    auto res = c.Post("/api/auth/login", R"({"username":"bench","password":"bench pass"})", "application/json");
    if (!res || res->status != 200) fail("LAN login failed");
    c.set_default_headers({{"X-Session-Token", Json::parse(res->body)["data"]["token"].get<std::string>()}});
  };
  auto invoke_of = [](const std::string& command, const char* answer) {
    const std::string body = Json{{"command", command}, {"payload", Json::object()}}.dump();
    return [body, answer](httplib::Client& c) {
      auto res = c.Post("/api/invoke", body, "application/json");
      if (!res || res->status != 200 || res->body.rfind(answer, 0) != 0) fail("LAN invoke failed");
    };
  };
  auto ipc_of = [](const std::string& command) {
    return [command](httplib::Client& c) { ipc(c, command, Json::object()); };
  };
  const auto lan_accounts = invoke_of("get_financial_accounts", "{\"success\":true");
  const auto lan_one_value = invoke_of("get_default_financial_account_id", "{\"success\":true");
  // No such command: the LAN layer alone (body, token, the request lock, the session's stamp check,
  // the user's scope, the envelope) and the dispatch's lookup.
  const auto lan_unknown = invoke_of("no_such_command", "{\"success\":false");
  const auto ipc_accounts = ipc_of("get_financial_accounts"),
             ipc_one_value = ipc_of("get_default_financial_account_id");
  auto health = [](httplib::Client& c) {
    auto res = c.Get("/api/health");
    if (!res || res->status != 200) fail("LAN health failed");
  };
  auto nothing = [](httplib::Client&) {};

  const double seconds = 2.0;
  rate_of(4, 0.5, login, lan_accounts, lan_port);  // warm-up
  rate_of(4, 0.5, nothing, ipc_accounts, host.port);
  std::vector<double> health4, lan_accounts4, ipc_accounts4, lan_one4, ipc_one4, unknown4, lan_accounts1, ipc_accounts1;
  for (int r = 0; r < std::max(3, o.rounds / 2); ++r) {
    lan_accounts4.push_back(rate_of(4, seconds, login, lan_accounts, lan_port));
    ipc_accounts4.push_back(rate_of(4, seconds, nothing, ipc_accounts, host.port));
    lan_one4.push_back(rate_of(4, seconds, login, lan_one_value, lan_port));
    ipc_one4.push_back(rate_of(4, seconds, nothing, ipc_one_value, host.port));
    unknown4.push_back(rate_of(4, seconds, login, lan_unknown, lan_port));
    health4.push_back(rate_of(4, seconds, nothing, health, lan_port));
    lan_accounts1.push_back(rate_of(1, seconds / 2, login, lan_accounts, lan_port));
    ipc_accounts1.push_back(rate_of(1, seconds / 2, nothing, ipc_accounts, host.port));
  }
  host.child.stop();
  server.stop();
  serving.join();

  const double accounts_ratio = median(lan_accounts4) / median(ipc_accounts4);
  const double one_ratio = median(lan_one4) / median(ipc_one4);
  line("get_financial_accounts, LAN, 4 clients", median(lan_accounts4), "/s");
  line("get_financial_accounts, /ipc, 4 clients", median(ipc_accounts4), "/s");
  line("get_default_financial_account_id, LAN, 4", median(lan_one4), "/s");
  line("get_default_financial_account_id, /ipc, 4", median(ipc_one4), "/s");
  line("unknown command, LAN, 4 clients", median(unknown4), "/s");
  line("/api/health, 4 clients", median(health4), "/s");
  line("get_financial_accounts, LAN, 1 client", 1000.0 / median(lan_accounts1), "ms");
  line("get_financial_accounts, /ipc, 1 client", 1000.0 / median(ipc_accounts1), "ms");
  line("ratio LAN : /ipc, get_financial_accounts", accounts_ratio, "x");
  line("ratio LAN : /ipc, one value", one_ratio, "x");
  line("ratio get_financial_accounts LAN : health", median(lan_accounts4) / median(health4), "x");
  line_text("target: LAN at least 0.8x of /ipc (both reads)",
            accounts_ratio >= 0.8 && one_ratio >= 0.8 ? "met" : "missed");
}

// 50 attachments of 2 MiB, recorded as the book's attachments (a backup packs the files its rows
// name): half of them photographed receipts (.jpg, incompressible), a quarter PDFs (compressed
// streams with a little page text between them, as scanned and generated PDFs are), a quarter
// spreadsheets of the old binary kind (.xls: rows of words and figures, the words drawn from a
// vocabulary as often as words of a language are, so Deflate halves them and its level matters).
void write_bench_attachments(AppHandle& app, const fs::path& dir) {
  fs::create_directories(dir);
  std::mt19937_64 rng(32);
  const size_t size = 2 << 20;
  auto random_run = [&](std::string& bytes, size_t n) {
    for (size_t i = 0; i < n; i += 8) {
      const uint64_t v = rng();
      bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
  };
  auto page_text = [&](std::string& bytes) {
    bytes += "<< /Type /Page /Contents " + std::to_string(rng() % 100000) + " 0 R /Amount " +
             std::to_string(rng() % 1000000) + " >> stream BT /F1 12 Tf (receipt line) Tj ET endstream\n";
  };
  std::vector<std::string> words(3000);
  std::vector<double> frequency(words.size());
  for (size_t w = 0; w < words.size(); ++w) {
    for (size_t n = 2 + rng() % 8; n > 0; --n) words[w] += static_cast<char>('a' + rng() % 26);
    frequency[w] = 1.0 / static_cast<double>(w + 1);
  }
  std::discrete_distribution<size_t> pick(frequency.begin(), frequency.end());
  auto sheet_row = [&](std::string& bytes) {
    for (int c = 0; c < 6; ++c) bytes += words[pick(rng)] + ",";
    bytes += std::to_string(rng() % 10000000) + "," + std::to_string(rng() % 1000) + "\n";
  };
  auto db = app.lock_db();
  for (int i = 0; i < 50; ++i) {
    const int kind = i % 4;  // 0, 1: photo; 2: PDF; 3: spreadsheet
    std::string bytes;
    bytes.reserve(size + 4096);
    while (bytes.size() < size) {
      if (kind < 2) {
        random_run(bytes, 4096);
      } else if (kind == 2) {
        random_run(bytes, 16384);
        for (int l = 0; l < 4; ++l) page_text(bytes);
      } else {
        sheet_row(bytes);
      }
    }
    bytes.resize(size);
    const char* ext = kind < 2 ? "jpg" : kind == 2 ? "pdf" : "xls";
    char name[64];
    std::snprintf(name, sizeof name, "%08x-0000-4000-8000-%012x.%s", i, i * 7, ext);
    FILE* f = std::fopen((dir / name).c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) fail("cannot write an attachment");
    std::fclose(f);
    db.conn().execute(
        "INSERT INTO attachments (entity_type, entity_id, file_name, stored_name, size_bytes) "
        "VALUES ('expense', ?1, ?2, ?2, ?3)",
        {int64_t{i + 1}, std::string(name), static_cast<int64_t>(size)});
  }
}

void bench_backup(const Options& o) {
  std::printf("== backup_database with 100 MiB of attachments, beside zip -r ==\n");
  const fs::path home = o.work / "backup";
  fs::remove_all(home);
  fs::create_directories(home);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  AppHandle app;
  install_database_state(app);
  const fs::path app_dir = home / "com.varqesh.app";
  write_bench_attachments(app, app_dir / "attachments");
  const fs::path out = o.work / "backup-out";
  fs::create_directories(out);
  const std::string archive = (out / "backup.zip").string();
  const std::string zipped = (out / "zip-r.zip").string();

  std::vector<double> backup_ms, zip_ms;
  uint64_t backup_bytes = 0, zip_bytes = 0;
  for (int r = 0; r <= o.rounds; ++r) {
    fs::remove(archive);
    fs::remove(zipped);
    auto t0 = Clock::now();
    const Reply reply = run_command_blocking(app, "backup_database", Json{{"targetPath", archive}});
    const double t_backup = ms_since(t0);
    if (!reply.ok) fail("backup_database: " + reply.error);
    backup_bytes = fs::file_size(archive);

    t0 = Clock::now();
    Child z =
        Child::spawn({"zip", "-r", "-q", zipped, (app_dir / "varqesh.db").string(), (app_dir / "attachments").string()},
                     std::nullopt);
    const int status = z.finish(600000);
    const double t_zip = ms_since(t0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("zip -r failed (is the zip package installed?)");
    zip_bytes = fs::file_size(zipped);
    if (r == 0) continue;  // warm-up round: both then read the files from the page cache alike
    backup_ms.push_back(t_backup);
    zip_ms.push_back(t_zip);
  }
  fs::remove_all(out);
  const double b = median(backup_ms), z = median(zip_ms);
  line("backup_database (median)", b, "ms");
  line("backup_database (best)", *std::min_element(backup_ms.begin(), backup_ms.end()), "ms");
  line("zip -r same files (median)", z, "ms");
  line("zip -r same files (best)", *std::min_element(zip_ms.begin(), zip_ms.end()), "ms");
  line("archive size backup_database", backup_bytes / 1048576.0, "MiB");
  line("archive size zip -r", zip_bytes / 1048576.0, "MiB");
  line("ratio backup_database : zip -r (target <= 1.2)", b / z, "x");
  line_text("target: within 1.2x of zip -r", b / z <= 1.2 ? "met" : "missed");
}

int run(int argc, char** argv) {
  Options o;
  std::vector<std::string> which;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail("missing value after " + a);
      return argv[++i];
    };
    if (a == "--book")
      o.book = value();
    else if (a == "--page-host")
      o.page_host = value();
    else if (a == "--work")
      o.work = value();
    else if (a == "--window")
      o.window = value();
    else if (a == "--bare-view")
      o.bare = value();
    else if (a == "--page-dir")
      o.page_dir = value();
    else if (a == "--rounds")
      o.rounds = std::max(2, std::atoi(value().c_str()));
    else if (a == "--adds")
      o.adds = std::max(10, std::atoi(value().c_str()));
    else
      which.push_back(a);
  }
  if (o.book.empty() || o.page_host.empty() || o.work.empty())
    fail(
        "usage: varqesh-bench --book FILE --page-host EXE --work DIR [--window EXE [--bare-view EXE --page-dir DIR]] "
        "[--rounds N] [--adds N] "
        "[list|add|startup|lan|backup|window|body...]");
  signal(SIGPIPE, SIG_IGN);
  o.book = fs::absolute(o.book);
  o.work = fs::absolute(o.work);
  fs::create_directories(o.work);
  if (which.empty()) which = {"list", "add", "startup", "lan", "backup", "window"};
  for (const std::string& w : which) {
    if (w == "list")
      bench_list(o);
    else if (w == "add")
      bench_add(o);
    else if (w == "startup")
      bench_startup(o);
    else if (w == "lan")
      bench_lan(o);
    else if (w == "backup")
      bench_backup(o);
    else if (w == "window")
      bench_window(o);
    else if (w == "body")
      bench_body(o);
    else if (w == "empty-book")
      make_empty_book(o.work);  // for the browser benchmark alone
    else
      fail("unknown benchmark " + w);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace varqesh::bench

int main(int argc, char** argv) { return varqesh::bench::run(argc, argv); }
