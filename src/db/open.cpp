// The opening sequence: connection settings, then every table, added column, fill, rebuild, repair
// and seed, in the fixed order of opening_steps().
//
// Every step after the settings runs in one transaction, with foreign keys off until it commits
// (the table rebuilds must drop a table that others reference, and the pragma cannot change inside a
// transaction). So a failing step leaves the file as it was before the open, and the next open
// starts from the same state. Steps whose errors are ignored lose only their own statement: each
// such statement (a batch's one at a time, a routine as a whole) runs under a savepoint of its own,
// rolled back when it fails, so that a statement that stopped part-way (a fill meeting a damaged
// page) leaves none of its rows changed and the transaction sound for the steps after it and the
// commit; the statement is tried again at the next open. If the engine gave up the whole
// transaction instead, the open fails rather than carry on half-done.
#include "db/open.h"

#include <sys/vfs.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "db/owner_check.h"
#include "db/readers.h"
#include "db/schema.h"
#include "util/text.h"

namespace varqesh {

namespace {

namespace fs = std::filesystem;

// Makes the folder of a plain file path when it cannot be found.
void ensure_parent_folder(const std::string& path) {
  if (path.rfind("file:", 0) == 0 || path == ":memory:") return;
  const fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) return;
  std::error_code ec;
  const fs::file_status st = fs::status(parent, ec);
  if (!ec && st.type() != fs::file_type::not_found) return;
  ec.clear();
  fs::create_directories(parent, ec);
  if (ec) throw AppError("Invalid path: " + parent.string(), ErrorKind::Other);
}

void run_step(Connection& conn, const OpeningStep& step) {
  switch (step.kind) {
    case StepKind::Batch:
      conn.execute_batch(step.sql);
      break;
    case StepKind::Statement:
      conn.execute(step.sql);
      break;
    case StepKind::AddColumn:
      add_column_if_missing(conn, step.sql);
      break;
    case StepKind::Routine:
      step.routine(conn);
      break;
  }
}

// Runs `work` under a savepoint: kept when it succeeds, undone when it fails. Gives SQLITE_OK, or the
// engine's result code for the failure (SQLITE_ERROR for one that did not come from the engine).
// When the savepoint cannot be rolled back to, the whole transaction is, so that the caller finds
// it ended and fails the open.
template <class F>
int in_savepoint(Connection& conn, F&& work) {
  sqlite3* db = conn.handle();
  conn.execute_batch("SAVEPOINT opening_step");
  try {
    work();
  } catch (const AppError&) {
    const int code = sqlite3_errcode(db);
    if (!sqlite3_get_autocommit(db) &&
        sqlite3_exec(db, "ROLLBACK TO opening_step; RELEASE opening_step", nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return code == SQLITE_OK ? SQLITE_ERROR : code;
  }
  conn.execute_batch("RELEASE opening_step");
  return SQLITE_OK;
}

// A step whose errors are ignored, each statement under its own savepoint; gives in_savepoint's
// code of the failing statement. A batch runs as sqlite3_exec runs it, one statement after another,
// each prepared once the one before has run, up to the first that fails; that one (or one that
// cannot even be prepared) gives the batch's result.
int run_ignored_step(Connection& conn, const OpeningStep& step) {
  if (step.kind != StepKind::Batch) return in_savepoint(conn, [&] { run_step(conn, step); });
  for (const char* rest = step.sql.c_str(); *rest != '\0';) {
    sqlite3_stmt* probe = nullptr;
    const char* next = nullptr;
    const int rc = sqlite3_prepare_v2(conn.handle(), rest, -1, &probe, &next);
    sqlite3_finalize(probe);
    if (rc != SQLITE_OK) return in_savepoint(conn, [&] { conn.execute_batch(rest); });
    if (probe != nullptr) {
      if (const int code = in_savepoint(conn, [&] { conn.execute_batch(std::string(rest, next)); });
          code != SQLITE_OK) {
        return code;
      }
    }
    rest = next;
  }
  return SQLITE_OK;
}

// One pass of the steps in one transaction, leaving out those marked in `left_out`. False, with
// everything rolled back, when an ignored step met a damaged page: the engine then refuses every
// later write of the same transaction and its commit, even once the step is undone, so that step is
// marked and the pass must run again without it.
bool run_opening_steps(Connection& conn, std::vector<bool>& left_out) {
  const std::vector<OpeningStep>& steps = opening_steps();
  Transaction tx(conn, "BEGIN IMMEDIATE");
  for (size_t i = 0; i < steps.size(); ++i) {
    const OpeningStep& step = steps[i];
    if (left_out[i]) continue;
    if (step.on_error == OnError::Fail) {
      run_step(conn, step);
      continue;
    }
    const int code = run_ignored_step(conn, step);
    if (code == SQLITE_OK) continue;
    if (sqlite3_get_autocommit(conn.handle())) {
      throw AppError(std::string("the opening transaction ended unexpectedly at: ") + step.name, ErrorKind::Database);
    }
    if ((code & 0xff) == SQLITE_CORRUPT) {
      left_out[i] = true;
      return false;
    }
  }
  tx.commit();
  return true;
}

}  // namespace

void migrate_database(Connection& conn) {
  // The opening sequence writes as the db layer, also when a command opens a book (a restore).
  DbLayerScope db_layer;
  conn.execute_batch(kConnectionSettingsSql);
  ForeignKeysOff foreign_keys_off(conn);
  std::vector<bool> left_out(opening_steps().size(), false);
  while (!run_opening_steps(conn, left_out)) {
  }
  foreign_keys_off.restore();
}

namespace {

void check_path_text(const std::string& path) {
  if (const size_t nul = path.find('\0'); nul != std::string::npos) {
    throw AppError("nul byte found in provided data at position: " + std::to_string(nul), ErrorKind::Other);
  }
  if (!is_valid_utf8(path)) throw AppError("Invalid path: " + path, ErrorKind::Other);
}

// The book's pages are read through a memory map of the file where it lies on a disk of this
// computer: a read then takes the page where the system keeps it, without a system call and a copy
// into the connection's own cache for each page. A fault under the map cannot come back as an
// error, though: the process gets a signal and ends. SQLite never writes through the map, so the
// book stays whole (the journal keeps every commit), but a book on a network share, or on a stick
// or a phone that can be taken away while the program runs, is read through read() as before, so
// that a failing read there is told as the message the user knows. The map is SQLite's largest;
// past it, the rest of a larger book is read as before.
void map_book_where_safe(Connection& conn) {
  const char* file = sqlite3_db_filename(conn.handle(), "main");
  struct statfs fs_info {};
  if (file == nullptr || *file == '\0' || statfs(file, &fs_info) != 0) return;
  if (maps_book_on_file_system(static_cast<long>(fs_info.f_type))) conn.execute_batch("PRAGMA mmap_size = 2147418112");
}

std::unique_ptr<Connection> connect(const std::string& path, int create_flag) {
  auto conn =
      std::make_unique<Connection>(path, SQLITE_OPEN_READWRITE | create_flag | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  sqlite3_busy_timeout(conn->handle(), 5000);
  sqlite3_extended_result_codes(conn->handle(), 1);
  map_book_where_safe(*conn);
  return conn;
}

}  // namespace

bool is_database_file(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  char head[sizeof kDatabaseFileHeader] = {};
  std::ifstream in(path, std::ios::binary);
  return in.read(head, sizeof head) && std::memcmp(head, kDatabaseFileHeader, sizeof head) == 0;
}

bool maps_book_on_file_system(long file_system_type) {
  // The magic numbers of linux/magic.h: ext2/3/4, Btrfs, XFS, F2FS, ZFS, bcachefs and tmpfs.
  // FAT, exFAT and NTFS (the sticks' file systems), FUSE, NFS, SMB and the rest are left out.
  constexpr unsigned long kOwnDisks[] = {0xEF53,     0x9123683E, 0x58465342, 0xF2F52010,
                                         0x2FC12FC1, 0xCA451A4E, 0x01021994};
  const auto type = static_cast<unsigned long>(file_system_type) & 0xFFFFFFFFu;
  for (const unsigned long own : kOwnDisks)
    if (type == own) return true;
  return false;
}

std::unique_ptr<Connection> open_database(const std::string& path) {
  check_path_text(path);
  ensure_parent_folder(path);
  auto conn = connect(path, SQLITE_OPEN_CREATE);
  migrate_database(*conn);
  install_owner_check(*conn);
  return conn;
}

std::unique_ptr<Connection> open_existing_database(const std::string& path) {
  check_path_text(path);
  if (!is_database_file(path)) {
    throw AppError(database_error_text(SQLITE_NOTADB, "file is not a database"), ErrorKind::Database);
  }
  auto conn = connect(path, 0);
  std::vector<std::string> problems = collect_integrity_check_messages(*conn);
  if (problems != std::vector<std::string>{"ok"}) {
    std::string text = "integrity check failed";
    size_t shown = 0;
    for (const std::string& problem : problems) {
      if (problem.rfind("*** in database", 0) == 0) continue;  // a heading, not a problem
      if (shown == 3) break;
      text += (shown++ ? "; " : ": ") + problem;
    }
    throw AppError(database_error_text(SQLITE_CORRUPT, text), ErrorKind::Database);
  }
  migrate_database(*conn);
  install_owner_check(*conn);
  return conn;
}

}  // namespace varqesh
