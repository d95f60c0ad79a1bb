// Backups and restores: a book of 500 expenses and 20 attachments backed up, changed and restored
// with every row and byte back; the archive's entries, order, method and description; the target
// rules, what a failed or cut-off backup leaves and what the next backup removes of it; and a table
// of hostile archives (zip-slip names, absolute names, backslashes, drive letters, duplicates, a
// symbolic link, a database that is none, a damaged database, a truncated archive, zip bombs), none
// of which writes a file outside its own restore folder or leaves the current book anything but in
// use and answering.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/book.h"
#include "areas/attachments/attachments.h"
#include "areas/backup/backup.h"
#include "areas/backup/backup_files.h"
#include "db/location.h"
#include "db/sqlite.h"
#include "dispatch/dispatcher.h"
#include "main/setup.h"
#include "support/ledger_invariant.h"
#include "support/scripted_services.h"
#include "support/temp_home.h"
#include "support/unprivileged.h"
#include "util/files.h"

namespace varqesh {
namespace {

namespace fs = std::filesystem;
using testing::error_text_of;
using testing::read_text_file;
using testing::without_zwnj;
using testing::write_text_file;

// ---- A small zip writer of our own, for archives libzip would refuse to write --------------------

struct RawEntry {
  std::string name;
  std::string data;  // stored as it is, or deflated when `deflate`
  bool deflate = false;
  uint64_t zeros = 0;                     // instead of data: this many zero bytes, deflated
  std::optional<uint32_t> declared_size;  // the uncompressed size the headers claim
  uint32_t unix_mode = 0100644;
  std::string extra;  // extra fields, the same in both headers
};

RawEntry stored(std::string name, std::string data) {
  RawEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}
RawEntry deflated(std::string name, std::string data) {
  RawEntry e = stored(std::move(name), std::move(data));
  e.deflate = true;
  return e;
}
// `count` zero bytes, deflated; the headers claim `declared` bytes when given.
RawEntry zeros(std::string name, uint64_t count, std::optional<uint32_t> declared = std::nullopt) {
  RawEntry e = stored(std::move(name), "");
  e.zeros = count;
  e.declared_size = declared;
  return e;
}
RawEntry symlink_entry(std::string name, std::string target) {
  RawEntry e = stored(std::move(name), std::move(target));
  e.unix_mode = 0120777;
  return e;
}

void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// Raw deflate of the data (or of `zeros` zero bytes), and the CRC and size of what it inflates to.
std::string deflate_raw(const RawEntry& e, uint32_t& crc, uint64_t& size) {
  z_stream z{};
  deflateInit2(&z, e.zeros ? Z_BEST_SPEED : Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  std::vector<unsigned char> chunk(1 << 20, 0), buf(1 << 20);
  crc = crc32(0, nullptr, 0);
  size = 0;
  auto feed = [&](const unsigned char* p, size_t n, bool last) {
    z.next_in = const_cast<unsigned char*>(p);
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(buf.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
    } while (z.avail_out == 0);
    crc = crc32(crc, p, static_cast<uInt>(n));
    size += n;
  };
  if (e.zeros) {
    for (uint64_t left = e.zeros; left;) {
      const size_t n = std::min<uint64_t>(left, chunk.size());
      left -= n;
      feed(chunk.data(), n, left == 0);
    }
  } else {
    feed(reinterpret_cast<const unsigned char*>(e.data.data()), e.data.size(), true);
  }
  deflateEnd(&z);
  return out;
}

std::string build_zip(const std::vector<RawEntry>& entries) {
  std::string out, central;
  for (const RawEntry& e : entries) {
    uint32_t crc = 0;
    uint64_t size = 0;
    const bool deflated = e.deflate || e.zeros;
    std::string body;
    if (deflated) {
      body = deflate_raw(e, crc, size);
    } else {
      body = e.data;
      crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
      size = e.data.size();
    }
    const uint32_t declared = e.declared_size.value_or(static_cast<uint32_t>(size));
    const uint32_t offset = static_cast<uint32_t>(out.size());
    auto common = [&](std::string& h) {
      put16(h, 20);  // version needed
      put16(h, 0);   // flags
      put16(h, deflated ? 8 : 0);
      put16(h, 0);       // time
      put16(h, 0x5a21);  // date: 2025-01-01
      put32(h, crc);
      put32(h, static_cast<uint32_t>(body.size()));
      put32(h, declared);
      put16(h, static_cast<uint32_t>(e.name.size()));
      put16(h, static_cast<uint32_t>(e.extra.size()));
    };
    put32(out, 0x04034b50);
    common(out);
    out += e.name;
    out += e.extra;
    out += body;
    put32(central, 0x02014b50);
    put16(central, (3u << 8) | 20);  // made by Unix
    common(central);
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, e.unix_mode << 16);
    put32(central, offset);
    central += e.name;
    central += e.extra;
  }
  const uint32_t cd_offset = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, cd_offset);
  put16(out, 0);
  return out;
}

// ---- Reading archives back ---------------------------------------------------------------------

struct ArchiveEntry {
  std::string name;
  int32_t method = -1;
  time_t mtime = 0;
  std::string data;
};

std::vector<ArchiveEntry> read_archive(const fs::path& path) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  EXPECT_NE(za, nullptr) << "libzip error " << err;
  std::vector<ArchiveEntry> entries;
  if (!za) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    ArchiveEntry e{st.name, st.comp_method, st.mtime, std::string(st.size, '\0')};
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    EXPECT_EQ(zip_fread(f, e.data.data(), st.size), static_cast<zip_int64_t>(st.size));
    zip_fclose(f);
    entries.push_back(std::move(e));
  }
  zip_discard(za);
  return entries;
}

std::string random_bytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xff);
  return s;
}

// Every row of every table of the book, as text, table by table.
std::map<std::string, std::vector<std::string>> dump_book(Connection& conn) {
  std::map<std::string, std::vector<std::string>> dump;
  const auto tables = conn.query_rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", {},
                                      [](const Row& r) { return r.text(0); });
  for (const std::string& table : tables) {
    Statement stmt(conn, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
    while (stmt.step()) {
      std::string line;
      const int n = sqlite3_column_count(stmt.handle());
      for (int i = 0; i < n; ++i) {
        const unsigned char* t = sqlite3_column_text(stmt.handle(), i);
        line += (t ? std::string(reinterpret_cast<const char*>(t)) : std::string("NULL")) + "|";
      }
      dump[table].push_back(line);
    }
  }
  return dump;
}

// Every path under `root`, folders included.
std::set<std::string> all_paths(const fs::path& root) {
  std::set<std::string> paths;
  for (const auto& e : fs::recursive_directory_iterator(root)) paths.insert(e.path().string());
  return paths;
}

class BackupTest : public testing::BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    app_.set_services(&services_);
    out_ = home_.root() / "backups";
    fs::create_directories(out_);
  }
  void TearDown() override { app_.set_services(nullptr); }

  std::string last_backup() {
    return conn().query_row("SELECT value FROM settings WHERE key = 'last_backup'", {},
                            [](const Row& r) { return r.text(0); });
  }
  int64_t category() { return conn().query_integer("SELECT id FROM expense_categories ORDER BY id LIMIT 1"); }

  void add_expenses(int n, int from = 0) {
    const int64_t cat = category();
    conn().execute_batch("BEGIN");
    for (int i = from; i < from + n; ++i) {
      conn().execute(
          "INSERT INTO expenses (expense_number, expense_date, category_id, amount, total_amount, description, "
          "payment_method, payment_status, expense_day) VALUES (?1, '2025-02-01', ?2, ?3, ?3, ?4, 'cash', 'paid', "
          "'2025-02-01')",
          {"EXP-" + std::to_string(100000 + i), cat, int64_t{1000} * (i + 1), "هزینه شماره " + std::to_string(i)});
    }
    conn().execute_batch("COMMIT");
  }

  // The stored names of the book's attachments and their bytes.
  std::map<std::string, std::string> add_attachments(int n, std::mt19937& rng) {
    std::map<std::string, std::string> stored;
    const fs::path sources = home_.root() / "receipts";
    for (int i = 0; i < n; ++i) {
      const std::string bytes = random_bytes(rng, 1000 + rng() % 200000);
      const fs::path src = sources / ("رسید " + std::to_string(i) + (i % 2 ? ".pdf" : ".jpg"));
      write_text_file(src, bytes);
      const Attachment a = add_attachment(app_, "expense", i + 1, src.string(), std::nullopt);
      stored[a.stored_name] = bytes;
    }
    return stored;
  }

  std::vector<std::string> stages(const char* operation) {
    std::vector<std::string> out;
    for (const auto& [event, payload] : services_.events()) {
      if (event != "backup-progress") continue;
      const Json p = Json::parse(payload);
      if (p["operation"] == operation && (out.empty() || out.back() != p["stage"])) out.push_back(p["stage"]);
    }
    return out;
  }

  // Folders "restored_*" in the application folder.
  std::vector<fs::path> restore_folders() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(home_.app_dir())) {
      if (e.path().filename().string().rfind("restored_", 0) == 0) out.push_back(e.path());
    }
    return out;
  }

  // The current book is the one the test opened and answers commands.
  void expect_current_book_in_use(const fs::path& book) {
    EXPECT_EQ(resolve_database_path(), book);
    const Reply r = run_command_blocking(app_, "get_setting", Json{{"key", "currency_label"}});
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(conn().query_integer("SELECT COUNT(*) FROM expenses WHERE description = 'still here'"), 1);
  }

  ScriptedServices services_;
  fs::path out_;
};

TEST(BackupNames, ArchivePathIsTrimmedWithTheZipExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/b/varqesh_backup_2025-01-01.db", "/b/varqesh_backup_2025-01-01.zip"},
      {"/b/backup", "/b/backup.zip"},
      {"/b/backup.Zip", "/b/backup.Zip"},
      {"/b/backup.ZIP", "/b/backup.ZIP"},
      {"  /b/backup.tar.gz \n", "/b/backup.tar.zip"},
      {"/b/backup.", "/b/backup.zip"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(archive_path_for(in), out) << in;
}

TEST(BackupNames, EntryNamesARestoreAccepts) {
  for (const char* ok : {"database.db", "attachments/a.pdf", "attachments/", "notes.txt", "a/b/c", "رسید.jpg"}) {
    EXPECT_TRUE(is_safe_entry_name(ok)) << ok;
  }
  for (const char* bad : {"", "/etc/passwd", "../x", "attachments/../../x", "a/./b", "a//b", "attachments\\x", "C:x",
                          "C:/x", "c:\\x", "a/..", "..", "/", "x\x01y", "file:stream"}) {
    EXPECT_FALSE(is_safe_entry_name(bad)) << bad;
  }
  EXPECT_FALSE(is_safe_entry_name(std::string("a\0b", 3)));
}

TEST_F(BackupTest, RoundTripBringsBackEveryRowAndEveryAttachmentByte) {
  std::mt19937 rng(32);
  add_expenses(500);
  const std::map<std::string, std::string> files = add_attachments(20, rng);
  const fs::path attachments = attachments_dir(app_);
  const fs::path book = resolve_database_path();
  // The listing order the archive must follow.
  std::vector<std::string> listed;
  for (const auto& e : fs::directory_iterator(attachments)) listed.push_back(e.path().filename().string());
  // Committed just before the backup: in the write-ahead log, not yet in the file.
  conn().execute("UPDATE expenses SET notes = 'last change' WHERE id = 500");
  const auto before = dump_book(conn());

  const time_t started = std::time(nullptr);
  const BackupResult result = backup_database(app_, (out_ / "round trip.db").string());
  EXPECT_EQ(result.path, (out_ / "round trip.zip").string());
  EXPECT_EQ(result.attachment_count, 20u);
  EXPECT_EQ(result.size_bytes, fs::file_size(out_ / "round trip.zip"));
  EXPECT_EQ(result.to_json().dump().substr(0, 8), "{\"path\":");
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), {}), 1) << "only the archive is left in the folder";
  EXPECT_EQ(std::system(("unzip -tqq '" + result.path + "' >/dev/null").c_str()), 0);

  const std::vector<ArchiveEntry> entries = read_archive(result.path);
  ASSERT_EQ(entries.size(), 22u);
  EXPECT_EQ(entries.front().name, "database.db");
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(entries[i + 1].name, "attachments/" + listed[i]);
    EXPECT_EQ(entries[i + 1].data, files.at(listed[i]));
  }
  EXPECT_EQ(entries.back().name, "backup-info.json");
  const std::regex description(
      R"(\{"app":"varqesh","archive_version":1,"created_at":"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d","attachment_count":20\})");
  EXPECT_TRUE(std::regex_match(entries.back().data, description)) << entries.back().data;
  for (const ArchiveEntry& e : entries) {
    EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
    EXPECT_EQ(e.mtime, entries.front().mtime) << e.name;
  }
  EXPECT_LE(std::abs(static_cast<long>(entries.front().mtime) - static_cast<long>(started)), 2 + 14 * 3600)
      << "a time of today";
  EXPECT_TRUE(std::regex_match(last_backup(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << last_backup();
  EXPECT_EQ(stages("backup"), (std::vector<std::string>{"snapshot", "archive", "done"}));

  // Changed after the backup: rows gone, rows added, a row altered, an attachment removed.
  conn().execute("DELETE FROM expenses WHERE id > 400");
  add_expenses(3, 1000);
  conn().execute("UPDATE expenses SET amount = 1 WHERE id = 7");
  delete_attachment(app_, conn().query_integer("SELECT MIN(id) FROM attachments"));
  ASSERT_NE(dump_book(conn()), before);

  restore_database(app_, "  " + result.path + "  ");
  // Every row is back, but the book's last backup: the book is this archive's, so that is its last
  // (a row written anew, so the settings compare in any order).
  const std::string created_at = Json::parse(entries.back().data)["created_at"].get<std::string>();
  auto expected = before;
  for (std::string& row : expected["settings"]) {
    if (row.rfind("last_backup|", 0) == 0) row = "last_backup|" + created_at + "|";
  }
  EXPECT_NE(expected, before);
  auto after = dump_book(conn());
  std::sort(expected["settings"].begin(), expected["settings"].end());
  std::sort(after["settings"].begin(), after["settings"].end());
  EXPECT_EQ(after, expected);
  const std::vector<fs::path> restored = restore_folders();
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_EQ(resolve_database_path(), restored[0] / "database.db");
  EXPECT_EQ(read_text_file(home_.app_dir() / "database_path.txt"), (restored[0] / "database.db").string());
  EXPECT_EQ(attachments_dir(app_), restored[0] / "attachments");
  for (const auto& [name, bytes] : files) EXPECT_EQ(read_text_file(restored[0] / "attachments" / name), bytes);
  const Reply listed_after =
      run_command_blocking(app_, "get_attachments", Json{{"entityType", "expense"}, {"entityId", 1}});
  ASSERT_TRUE(listed_after.ok) << listed_after.error;
  ASSERT_EQ(listed_after.value.size(), 1u);
  EXPECT_EQ(read_text_file(listed_after.value[0]["full_path"].get<std::string>()),
            files.at(listed_after.value[0]["stored_name"].get<std::string>()));
  EXPECT_EQ(stages("restore"), (std::vector<std::string>{"check", "extract", "open", "done"}));
  // The book before the restore is left as it was.
  EXPECT_TRUE(fs::exists(book));
}

TEST_F(BackupTest, TwoRestoresInOneSecondGetTwoFolders) {
  // Through the commands, as the page calls them.
  const Reply backup = run_command_blocking(app_, "backup_database", Json{{"targetPath", (out_ / "b.db").string()}});
  ASSERT_TRUE(backup.ok) << backup.error;
  EXPECT_EQ(
      backup.value.dump(),
      Json({{"path", (out_ / "b.zip").string()}, {"attachmentCount", 0}, {"sizeBytes", fs::file_size(out_ / "b.zip")}})
          .dump());
  for (int i = 0; i < 2; ++i) {
    const Reply restore =
        run_command_blocking(app_, "restore_database", Json{{"sourcePath", (out_ / "b.zip").string()}});
    ASSERT_TRUE(restore.ok) << restore.error;
    EXPECT_TRUE(restore.value.is_null());
  }
  const std::vector<fs::path> folders = restore_folders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_TRUE(fs::exists(folders[0] / "database.db"));
  EXPECT_TRUE(fs::exists(folders[1] / "database.db"));
}

TEST_F(BackupTest, EmptyFolderGivesTwoEntriesAndSubFoldersAreLeftOut) {
  const fs::path attachments = attachments_dir(app_);
  write_text_file(attachments / "sub" / "inside.pdf", "not archived");
  const BackupResult result = backup_database(app_, (out_ / "new" / "deeper" / "b").string());
  EXPECT_EQ(result.path, (out_ / "new" / "deeper" / "b.zip").string());
  EXPECT_EQ(result.attachment_count, 0u);
  const auto entries = read_archive(result.path);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "database.db");
  EXPECT_EQ(entries[1].name, "backup-info.json");
  EXPECT_TRUE(entries[1].data.find("\"attachment_count\":0}") != std::string::npos);
}

TEST_F(BackupTest, FailedBackupLeavesTheEarlierArchiveAndNoTemporaryFile) {
  const fs::path target = out_ / "b.zip";
  write_text_file(target, "the earlier archive");
  write_text_file(out_ / "b.tmp.db", "a file of the user's that merely has the old snapshot's name");
  // A "regular file" that cannot be read: the link is followed to /proc/self/mem, whose first page
  // gives an input/output error.
  const fs::path attachments = attachments_dir(app_);
  fs::create_symlink("/proc/self/mem", attachments / "unreadable.pdf");
  conn().execute(
      "INSERT INTO attachments (entity_type, entity_id, file_name, stored_name) "
      "VALUES ('expense', 1, 'unreadable.pdf', 'unreadable.pdf')");
  const std::string error = error_text_of([&] { backup_database(app_, target.string()); });
  EXPECT_EQ(error.rfind(without_zwnj("فشرده‌سازی «attachments/unreadable.pdf» ناموفق بود: "), 0),
            0u)
      << error;
  EXPECT_EQ(read_text_file(target), "the earlier archive");
  EXPECT_EQ(read_text_file(out_ / "b.tmp.db"), "a file of the user's that merely has the old snapshot's name");
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), {}), 2);
  EXPECT_EQ(last_backup(), "") << "as seeded";

  fs::remove(attachments / "unreadable.pdf");
  backup_database(app_, target.string());
  EXPECT_EQ(read_archive(target).size(), 2u) << "replaced once a backup succeeds";
}

// Whether a running writer holds the file locked: a lock of our own, through a new descriptor, fails.
bool held_locked(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// Services that also let a test look at the folder while a backup reports its progress.
class WatchingServices : public ScriptedServices {
 public:
  std::function<void(const Json&)> on_progress;
  void emit_event(const std::string& event, const std::string& payload_json) override {
    ScriptedServices::emit_event(event, payload_json);
    if (event == "backup-progress" && on_progress) on_progress(Json::parse(payload_json));
  }
};

TEST_F(BackupTest, LeftoversOfCutOffBackupsGoAndEverythingElseStays) {
  enum Kind { File, Held, Link, Folder };
  struct Case {
    const char* name;
    Kind kind;
    bool removed;
  };
  const Case cases[] = {
      {".b.Ab3xZ9.tmp.db", File, true},          // a database copy
      {".b.zip.q1W2e3.part", File, true},        // a partial archive
      {".b.k9K9k9.tmp.db-journal", File, true},  // what SQLite left beside a copy already gone
      {".b.m1M1m1.tmp.db-wal", File, true},
      {".b.m1M1m1.tmp.db-shm", File, true},
      {".b.HeLd01.tmp.db", Held, false},      // a running backup's copy and partial archive
      {".b.HeLd01.tmp.db-wal", File, false},  // beside a copy that is still held
      {".b.zip.HeLd02.part", Held, false},
      {".b.Ab3xZ.tmp.db", File, false},    // five characters
      {".b.Ab3xZ99.tmp.db", File, false},  // seven
      {".b.Ab-xZ9.tmp.db", File, false},   // a character mkostemps never gives
      {".b.zip.q1W2e3.part.x", File, false},
      {"b.Ab3xZ9.tmp.db", File, false},   // no leading dot
      {".c.Ab3xZ9.tmp.db", File, false},  // another archive's
      {".c.zip.q1W2e3.part", File, false},
      {".b.zip.q1W2e3.part-journal", File, false},
      {".b.Ab3xZ9.tmp.db-other", File, false},
      {".b.Sym123.tmp.db", Link, false},  // a link to a leftover-shaped file elsewhere
      {".b.zip.Dir123.part", Folder, false},
  };
  const fs::path elsewhere = home_.root() / "elsewhere";
  fs::create_directories(elsewhere);
  std::vector<int> held;
  for (const Case& c : cases) {
    const fs::path path = out_ / c.name;
    switch (c.kind) {
      case File:
        write_text_file(path, c.name);
        break;
      case Held: {
        write_text_file(path, c.name);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        held.push_back(fd);
        break;
      }
      case Link:
        write_text_file(elsewhere / c.name, "not ours to remove");
        fs::create_symlink(elsewhere / c.name, path);
        break;
      case Folder:
        fs::create_directories(path / "inside");
        break;
    }
  }

  const BackupResult result = backup_database(app_, (out_ / "b.zip").string());
  for (const int fd : held) ::close(fd);

  std::set<std::string> expected = {"b.zip"};
  for (const Case& c : cases) {
    if (!c.removed) expected.insert(c.name);
  }
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(out_)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(read_text_file(elsewhere / ".b.Sym123.tmp.db"), "not ours to remove");
  EXPECT_TRUE(fs::exists(out_ / ".b.zip.Dir123.part" / "inside"));
  const auto entries = read_archive(result.path);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "database.db");
  EXPECT_EQ(entries[0].data.rfind("SQLite format 3", 0), 0u);
}

TEST_F(BackupTest, EveryTemporaryFileOfARunningBackupIsHeldLocked) {
  std::mt19937 rng(3);
  add_attachments(3, rng);
  WatchingServices watching;
  app_.set_services(&watching);
  std::vector<std::string> unheld;
  bool looked = false;
  watching.on_progress = [&](const Json& p) {
    if (p["stage"] != "archive" || p["total"].get<uint64_t>() == 0 || p["done"] != p["total"]) return;
    // Every byte is read and the archive is being written: whatever this run has in the folder now.
    looked = true;
    for (const auto& e : fs::directory_iterator(out_)) {
      if (!held_locked(e.path())) unheld.push_back(e.path().filename().string());
    }
  };
  const BackupResult result = backup_database(app_, (out_ / "b.zip").string());
  app_.set_services(&services_);
  EXPECT_TRUE(looked);
  EXPECT_EQ(unheld, std::vector<std::string>{});
  EXPECT_EQ(read_archive(result.path).size(), 5u);
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), {}), 1) << "only the archive";
}

// Runs `run` in a child process that ends at once (no destructor runs) at the first progress report
// that `when` accepts, as a program killed there would.
void cut_off(AppHandle& app, const std::function<bool(const Json&)>& when, const std::function<void()>& run) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    WatchingServices watching;
    watching.on_progress = [&](const Json& p) {
      if (when(p)) _exit(0);
    };
    app.set_services(&watching);
    try {
      run();
    } catch (...) {
    }
    _exit(1);  // it ran to its end
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "cut off where asked";
}

// A stage whose bytes are all done (the copy complete; every byte read and libzip writing the archive).
std::function<bool(const Json&)> when_done(const char* stage) {
  return [stage](const Json& p) {
    return p["stage"] == stage && p["total"].get<uint64_t>() > 0 && p["done"] == p["total"];
  };
}
std::function<bool(const Json&)> on_entering(const char* stage) {
  return [stage](const Json& p) { return p["stage"] == stage; };
}

// The names directly in a folder.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// Backups cut off for real when the copy is complete, or when every byte is read and libzip is
// writing the archive: the next backup to the same archive leaves only the archive in the folder.
TEST_F(BackupTest, ABackupCutOffLeavesNothingTheNextOneKeeps) {
  std::mt19937 rng(5);
  add_attachments(2, rng);
  for (const char* stage : {"snapshot", "archive"}) {
    SCOPED_TRACE(stage);
    cut_off(app_, when_done(stage), [&] { backup_database(app_, (out_ / "b.zip").string()); });
    std::set<std::string> cut_off_files = names_in(out_);
    cut_off_files.erase("b.zip");
    EXPECT_FALSE(cut_off_files.empty()) << "the cut-off backup left its files";

    const BackupResult result = backup_database(app_, (out_ / "b.zip").string());
    EXPECT_EQ(names_in(out_), std::set<std::string>{"b.zip"});
    EXPECT_EQ(read_archive(result.path).size(), 4u);
  }
}

// Backups to one archive at the same time: none removes what another is still writing.
TEST_F(BackupTest, RacingBackupsToOneArchiveAllSucceed) {
  std::mt19937 rng(9);
  add_attachments(2, rng);
  std::vector<std::thread> runs;
  std::vector<std::string> failures[3];
  for (int r = 0; r < 3; ++r) {
    runs.emplace_back([&, r] {
      for (int i = 0; i < 8; ++i) {
        try {
          backup_database(app_, (out_ / "b.zip").string());
        } catch (const AppError& e) {
          failures[r].push_back(e.text());
        }
      }
    });
  }
  for (auto& t : runs) t.join();
  for (const auto& f : failures) EXPECT_EQ(f, std::vector<std::string>{});
  EXPECT_EQ(read_archive(out_ / "b.zip").size(), 4u);
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), {}), 1) << "only the archive";
}

TEST_F(BackupTest, TheLiveDatabaseAndItsCompanionsAreNeverATarget) {
  // A book whose own name ends in .zip, so that the extension rule cannot tell it apart.
  const fs::path book = home_.app_dir() / "book.zip";
  write_database_path_file(book.string());
  install_database_state(app_);
  conn().execute(
      "INSERT INTO expenses (expense_number, expense_date, category_id, amount, total_amount, "
      "payment_method, payment_status, description) VALUES ('EXP-1', '2025-01-01', ?1, 5, 5, 'cash', "
      "'paid', 'still here')",
      {category()});
  for (const std::string& target : {book.string(), book.string() + "-wal", book.string() + "-shm"}) {
    const fs::path t = archive_path_for(target);
    if (t != book) continue;  // -wal and -shm take .zip in place of their extension
    EXPECT_EQ(error_text_of([&] { backup_database(app_, target); }),
              without_zwnj("مسیر پشتیبان نمی‌تواند خود فایل دیتابیس باشد"));
  }
  expect_current_book_in_use(book);
}

TEST_F(BackupTest, PlainDatabaseIsUsedWhereItLiesAndAnUpperCaseZipIsAnArchive) {
  const BackupResult result = backup_database(app_, (out_ / "b.ZIP").string());
  EXPECT_EQ(result.path, (out_ / "b.ZIP").string());
  // A database file chosen as it is: taken where it lies, nothing copied.
  const fs::path chosen = out_ / "chosen book.db";
  write_text_file(chosen, read_archive(result.path).front().data);
  restore_database(app_, " " + chosen.string() + "\t");
  EXPECT_EQ(resolve_database_path(), chosen);
  EXPECT_TRUE(restore_folders().empty());
  EXPECT_EQ(attachments_dir(app_), out_ / "attachments");
  EXPECT_TRUE(run_command_blocking(app_, "get_expenses", Json::object()).ok);

  restore_database(app_, result.path);
  ASSERT_EQ(restore_folders().size(), 1u);
  EXPECT_EQ(resolve_database_path(), restore_folders()[0] / "database.db");
}

// The page names the backup before it asks whether to restore it: the command reads the archive's
// description, and answers null for what holds none it can trust. A file the restore would refuse
// as no backup at all is refused in the same one sentence, so that the question can say so.
TEST_F(BackupTest, TheArchiveDescriptionNamesTheBackupBeforeARestore) {
  const fs::path book = resolve_database_path();
  const BackupResult result = backup_database(app_, (out_ / "named.zip").string());
  const std::string written = read_archive(result.path).back().data;
  const std::string created_at = Json::parse(written)["created_at"].get<std::string>();
  const std::string database = read_archive(result.path).front().data;
  const auto write_file = [&](const std::string& name, const std::string& bytes) {
    write_text_file(out_ / name, bytes);
    return (out_ / name).string();
  };
  const auto write_zip = [&](const std::string& name, const std::vector<RawEntry>& entries) {
    return write_file(name, build_zip(entries));
  };
  const struct {
    const char* what;
    std::string path;
    Json answer;  // null as well when refused
    bool refused = false;
  } cases[] = {
      {"a backup of the program's", " " + result.path + " ", Json{{"createdAt", created_at}, {"attachmentCount", 0}}},
      {"an upper-case extension",
       write_zip("B.ZIP", {stored("database.db", database),
                           stored("backup-info.json", archive_description("2025-03-14 09:30:05", 7))}),
       Json{{"createdAt", "2025-03-14 09:30:05"}, {"attachmentCount", 7}}},
      {"a time in another form",
       write_zip("odd.zip", {stored("database.db", database),
                             stored("backup-info.json", R"({"created_at":"<b>today</b>","attachment_count":2})")}),
       Json{{"createdAt", nullptr}, {"attachmentCount", 2}}},
      {"no description", write_zip("bare.zip", {deflated("database.db", database)}), Json(nullptr)},
      {"a description that is no JSON",
       write_zip("junk.zip", {stored("database.db", database), stored("backup-info.json", "{created")}), Json(nullptr)},
      {"a description too long to be ours",
       write_zip("long.zip", {stored("database.db", database),
                              stored("backup-info.json", archive_description(std::string(5000, '1'), 1))}),
       Json(nullptr)},
      {"a plain database", write_file("plain.db", database), Json(nullptr)},
      {"nothing there", (out_ / "missing.zip").string(), Json(nullptr)},
      {"a file that is no archive", write_file("not-a-zip.zip", "PK but not a zip"), Json(nullptr), true},
      {"an archive without a database",
       write_zip("described.zip", {stored("backup-info.json", archive_description("2025-03-14 09:30:05", 0))}),
       Json(nullptr), true},
      {"an archive whose database is none",
       write_zip("text.zip", {stored("database.db", "x"), stored("backup-info.json", written)}), Json(nullptr), true},
      {"a plain file that is no database", write_file("notes.db", "plain text"), Json(nullptr), true},
      {"an empty file", write_file("empty", ""), Json(nullptr), true},
  };
  for (const auto& c : cases) {
    const Reply r = run_command_blocking(app_, "read_backup_description", Json{{"sourcePath", c.path}});
    if (c.refused) {
      EXPECT_FALSE(r.ok) << c.what;
      EXPECT_EQ(r.error, kNotABackupText) << c.what;
      // The restore refuses each of them too, and the book in use stays.
      EXPECT_FALSE(error_text_of([&] { restore_database(app_, c.path); }).empty()) << c.what;
      EXPECT_EQ(resolve_database_path(), book) << c.what;
      continue;
    }
    ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
    EXPECT_EQ(r.value.dump(), c.answer.dump()) << c.what;
  }
}

// The last backup a restored book records: the archive it came from, when the archive says when it
// was made; otherwise what the book itself holds, never a time made up.
TEST_F(BackupTest, ARestoredBookNamesTheArchiveItCameFromAsItsLastBackup) {
  conn().execute("UPDATE settings SET value = '2020-01-01 00:00:00' WHERE key = 'last_backup'");
  const BackupResult result = backup_database(app_, (out_ / "office.zip").string());
  const std::vector<ArchiveEntry> entries = read_archive(result.path);
  const std::string created_at = Json::parse(entries.back().data)["created_at"].get<std::string>();
  write_text_file(out_ / "copy.db", entries.front().data);
  write_text_file(out_ / "bare.zip", build_zip({deflated("database.db", entries.front().data)}));
  const std::pair<fs::path, std::string> cases[] = {
      {result.path, created_at},
      {out_ / "copy.db", "2020-01-01 00:00:00"},
      {out_ / "bare.zip", "2020-01-01 00:00:00"},
  };
  for (const auto& [source, recorded] : cases) {
    restore_database(app_, source.string());
    EXPECT_EQ(last_backup(), recorded) << source;
  }
}

// The stored names of the attachment rows in an archive's database copy.
std::set<std::string> rows_of_copy(const std::vector<ArchiveEntry>& entries, const fs::path& scratch) {
  EXPECT_FALSE(entries.empty());
  write_text_file(scratch, entries.front().data);
  auto copy = std::make_unique<Connection>(scratch.string(), SQLITE_OPEN_READONLY);
  const auto names =
      copy->query_rows("SELECT stored_name FROM attachments", {}, [](const Row& r) { return r.text(0); });
  copy.reset();
  fs::remove(scratch);
  return {names.begin(), names.end()};
}

// The stored names an archive packs, without the "attachments/" in front.
std::set<std::string> packed_names(const std::vector<ArchiveEntry>& entries) {
  std::set<std::string> names;
  for (const ArchiveEntry& e : entries) {
    if (e.name.rfind("attachments/", 0) == 0) names.insert(e.name.substr(12));
  }
  return names;
}

// A copy deleted with its row after the backup took its database copy is packed all the same: it
// stays in the folder until the backup has read it, and goes then.
TEST_F(BackupTest, AnAttachmentDeletedWhileTheBackupPacksIsPackedWithItsRow) {
  std::mt19937 rng(11);
  const std::map<std::string, std::string> files = add_attachments(3, rng);
  const fs::path attachments = attachments_dir(app_);
  const int64_t first = conn().query_integer("SELECT MIN(id) FROM attachments");
  const std::string deleted = conn().query_row("SELECT stored_name FROM attachments WHERE id = ?1", {first},
                                               [](const Row& r) { return r.text(0); });
  WatchingServices watching;
  app_.set_services(&watching);
  std::string delete_failure = "not deleted";
  watching.on_progress = [&](const Json& p) {
    if (p["stage"] != "archive" || delete_failure != "not deleted") return;
    delete_failure = error_text_of([&] { delete_attachment(app_, first); });
  };
  const BackupResult result = backup_database(app_, (out_ / "b.zip").string());
  app_.set_services(&services_);
  EXPECT_EQ(delete_failure, "");

  const auto entries = read_archive(result.path);
  EXPECT_EQ(result.attachment_count, 3u);
  EXPECT_EQ(packed_names(entries), rows_of_copy(entries, home_.root() / "copy.db"));
  for (const ArchiveEntry& e : entries) {
    if (e.name.rfind("attachments/", 0) == 0) {
      EXPECT_EQ(e.data, files.at(e.name.substr(12))) << e.name;
    }
  }
  EXPECT_FALSE(fs::exists(attachments / deleted)) << "gone once the backup has packed it";
  EXPECT_EQ(conn().query_integer("SELECT COUNT(*) FROM attachments"), 2);
}

// A backup cut off for real (the program killed) after a delete it held up: the copy stays behind,
// since the backup was still packing it, and the next start removes it. A removal noted for a copy
// that a row names removes nothing.
TEST_F(BackupTest, ACopyACutOffBackupHeldUpGoesAtTheNextStart) {
  std::mt19937 rng(13);
  const std::map<std::string, std::string> files = add_attachments(3, rng);
  const fs::path attachments = attachments_dir(app_);
  auto stored_name = [&](const char* which) {
    return conn().query_row(
        std::string("SELECT stored_name FROM attachments WHERE id = (SELECT ") + which + "(id) FROM attachments)", {},
        [](const Row& r) { return r.text(0); });
  };
  const int64_t first = conn().query_integer("SELECT MIN(id) FROM attachments");
  const std::string deleted = stored_name("MIN");
  bool asked = false;
  cut_off(
      app_,
      [&](const Json& p) {
        if (p["stage"] == "archive" && !asked) {
          asked = true;
          delete_attachment(app_, first);
        }
        return when_done("archive")(p);
      },
      [&] { backup_database(app_, (out_ / "b.zip").string()); });
  ASSERT_EQ(conn().query_integer("SELECT COUNT(*) FROM attachments"), 2) << "the delete was answered";
  ASSERT_TRUE(fs::exists(attachments / deleted)) << "kept for the backup that was cut off";

  std::set<std::string> kept;
  for (const auto& [name, bytes] : files) {
    if (name != deleted) kept.insert(name);
  }
  {
    AppHandle restarted;
    setup_app(restarted, [](AppHandle&, uint16_t) {});
  }
  EXPECT_EQ(names_in(attachments), kept);

  const std::string named = stored_name("MAX");
  conn().execute("INSERT INTO attachment_removals (stored_name) VALUES (?1)", {named});
  {
    AppHandle restarted;
    setup_app(restarted, [](AppHandle&, uint16_t) {});
  }
  EXPECT_EQ(names_in(attachments), kept);
  EXPECT_EQ(conn().query_integer("SELECT COUNT(*) FROM attachment_removals"), 0) << "every removal done or void";
}

// The archive packs the files its database copy names, found together with the copy: a file of the
// folder that no row names (a user's own, one put there while the copy was taken) is left out, and
// so is a file that vanished before its turn, without failing the backup.
TEST_F(BackupTest, AnArchivePacksOnlyFilesItsDatabaseCopyNamesAndLeavesOutWhatVanished) {
  std::mt19937 rng(12);
  const std::map<std::string, std::string> files = add_attachments(3, rng);
  const fs::path attachments = attachments_dir(app_);
  write_text_file(attachments / "notes.txt", "a file of the user's");
  const std::string in_flight = "0badf00d-0000-4000-8000-000000000001.pdf";
  const std::string vanishing = files.begin()->first;
  WatchingServices watching;
  app_.set_services(&watching);
  watching.on_progress = [&](const Json& p) {
    if (p["stage"] == "snapshot" && !fs::exists(attachments / in_flight)) write_text_file(attachments / in_flight, "x");
    if (p["stage"] == "archive" && fs::exists(attachments / vanishing)) fs::remove(attachments / vanishing);
  };
  const BackupResult result = backup_database(app_, (out_ / "b.zip").string());
  app_.set_services(&services_);

  const auto entries = read_archive(result.path);
  std::set<std::string> expected;
  for (const auto& [name, bytes] : files) {
    if (name != vanishing) expected.insert(name);
  }
  EXPECT_EQ(packed_names(entries), expected);
  EXPECT_EQ(result.attachment_count, 2u);
  EXPECT_NE(entries.back().data.find("\"attachment_count\":2}"), std::string::npos) << entries.back().data;
  const std::set<std::string> rows = rows_of_copy(entries, home_.root() / "copy.db");
  for (const std::string& name : packed_names(entries)) EXPECT_EQ(rows.count(name), 1u) << name;
}

TEST_F(BackupTest, ATargetInsideTheAttachmentsFolderIsRefused) {
  std::mt19937 rng(13);
  add_attachments(2, rng);
  const fs::path attachments = attachments_dir(app_);
  fs::create_directory_symlink(attachments, out_ / "link to attachments");
  const std::set<std::string> before = all_paths(attachments);
  for (const fs::path& target : {attachments / "b.zip", attachments / "new" / "b.zip", attachments / "sub" / ".." / "b",
                                 out_ / "link to attachments" / "b.zip"}) {
    EXPECT_EQ(error_text_of([&] { backup_database(app_, target.string()); }),
              without_zwnj("مسیر پشتیبان نمی‌تواند داخل پوشه مدارک باشد"))
        << target;
    EXPECT_EQ(all_paths(attachments), before) << target;
  }
  EXPECT_EQ(last_backup(), "") << "as seeded";
  // Beside the folder is fine, also under its own name or one that begins like it.
  EXPECT_EQ(backup_database(app_, attachments.string()).path, attachments.string() + ".zip");
  const BackupResult beside = backup_database(app_, (attachments.string() + "-backup.zip"));
  EXPECT_EQ(beside.attachment_count, 2u);
}

// The general-purpose flags of each entry in the archive's central directory: bits 1 and 2 tell
// how hard Deflate worked (0 normal, 2 maximum, 4 fast, 6 super fast).
std::map<std::string, std::pair<uint16_t, uint16_t>> entry_methods_and_flags(const std::string& zip) {
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(uint8_t(zip[at]) | uint8_t(zip[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16); };
  std::map<std::string, std::pair<uint16_t, uint16_t>> out;
  const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return out;
  size_t at = u32(end + 16);
  for (uint16_t i = 0; i < u16(end + 10) && u32(at) == 0x02014b50; ++i) {
    const std::string name = zip.substr(at + 46, u16(at + 28));
    out[name] = {u16(at + 10), static_cast<uint16_t>(u16(at + 8) & 6)};
    at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
  }
  return out;
}

// Everything is Deflate: at zlib's default level, and at the fast level for files that are compressed
// already (photos, PDFs, zip containers), where harder work gains nothing.
TEST_F(BackupTest, EntriesAreDeflatedAtTheDefaultLevelAndCompressedKindsFast) {
  std::mt19937 rng(14);
  const std::vector<std::pair<std::string, bool>> kinds = {
      {"jpg", true},  {"JPEG", true}, {"png", true},  {"pdf", true},  {"zip", true},  {"docx", true}, {"xlsx", true},
      {"webp", true}, {"gif", true},  {"txt", false}, {"bmp", false}, {"doc", false}, {"xls", false}};
  std::map<std::string, bool> fast_by_name;
  for (const auto& [ext, fast] : kinds) {
    const fs::path src = home_.root() / "receipts" / ("r." + ext);
    write_text_file(src, std::string(20000, 'a') + random_bytes(rng, 20000));
    fast_by_name[add_attachment(app_, "expense", 1, src.string(), std::nullopt).stored_name] = fast;
  }
  const BackupResult result = backup_database(app_, (out_ / "b.zip").string());
  const auto methods = entry_methods_and_flags(read_text_file(result.path));
  ASSERT_EQ(methods.size(), kinds.size() + 2);
  for (const auto& [name, method_and_flags] : methods) {
    const auto [method, flags] = method_and_flags;
    EXPECT_EQ(method, ZIP_CM_DEFLATE) << name;
    const bool fast = name.rfind("attachments/", 0) == 0 && fast_by_name.at(name.substr(12));
    EXPECT_EQ(flags, fast ? 4 : 0) << name;
  }
  restore_database(app_, result.path);
  EXPECT_EQ(conn().query_integer("SELECT COUNT(*) FROM attachments"), static_cast<int64_t>(kinds.size()));
}

// An earlier archive the user may not write is not replaced behind their back.
TEST_F(BackupTest, AnArchiveTheUserMayNotWriteIsNotReplaced) {
  attachments_dir(app_);  // made by its owner, as the program's first start makes it
  fs::permissions(home_.root(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(out_, fs::perms::all);
  const fs::path target = out_ / "b.zip";
  write_text_file(target, "the earlier archive");
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
  const std::string answer = testing::text_of_unprivileged_run(out_ / "answer.txt", [&] {
    return error_text_of([&] { backup_database(app_, target.string()); }) + " " + read_text_file(target) + " " +
           std::to_string(std::distance(fs::directory_iterator(out_), {}));
  });
  EXPECT_EQ(answer, without_zwnj(std::string("ایجاد فایل پشتیبان ناموفق بود: ") + kTargetNotWritableText) +
                        " the earlier archive 1");
}

// What backups and restores cut off by a kill left goes at the next start: the backups' database
// copies and partial archives in the automatic backups' folder, the book's and the application
// folder (where the first book lay), and the
// restore folders that were never switched to; under exact names only, never what another run
// holds, never the book in use, nothing else.
TEST_F(BackupTest, AtStartWhatCutOffBackupsAndRestoresLeftGoesAndNothingElse) {
  std::mt19937 rng(15);
  add_attachments(2, rng);
  const fs::path app_dir = home_.app_dir();
  conn().execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('auto_backup_path', ?1)", {out_.string()});
  cut_off(app_, when_done("archive"),
          [&] { backup_database(app_, (out_ / "Varqesh_auto_20250101_000000.zip").string()); });
  cut_off(app_, when_done("snapshot"),
          [&] { backup_database(app_, (app_dir / "Varqesh_20250101_000000.zip").string()); });
  const BackupResult archive = backup_database(app_, (out_ / "good.zip").string());
  cut_off(app_, on_entering("extract"), [&] { restore_database(app_, archive.path); });
  cut_off(app_, on_entering("open"), [&] { restore_database(app_, archive.path); });
  const std::vector<fs::path> cut_off_folders = restore_folders();
  ASSERT_EQ(cut_off_folders.size(), 2u);
  for (const fs::path& f : cut_off_folders) EXPECT_TRUE(fs::exists(f / kRestoreIncompleteMark)) << f;

  // A restore that ran to its end, then a switch to a database file whose name merely looks like a
  // backup's copy: the first book is no longer in use, the second is.
  restore_database(app_, archive.path);
  std::vector<fs::path> completed;
  for (const fs::path& f : restore_folders()) {
    if (std::find(cut_off_folders.begin(), cut_off_folders.end(), f) == cut_off_folders.end()) completed.push_back(f);
  }
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_FALSE(fs::exists(completed[0] / kRestoreIncompleteMark));
  const fs::path in_use = out_ / ".c.Zz9Zz9.tmp.db";
  fs::copy_file(completed[0] / "database.db", in_use);
  restore_database(app_, in_use.string());

  // Look-alikes, what another run holds, and folders that are not looked in.
  write_text_file(out_ / "notes.txt", "keep");
  write_text_file(out_ / ".b.Ab3xZ.tmp.db", "keep");
  write_text_file(out_ / ".b.zip.Ab3xZ9.part.bak", "keep");
  write_text_file(out_ / ".b.Ab3xZ9.part", "keep");  // a partial archive's name is the archive's
  write_text_file(out_ / ".h.HeLd01.tmp.db", "held");
  const fs::path held_restore = app_dir / "restored_20250101_010101";
  write_text_file(held_restore / "database.db", "held");
  write_text_file(held_restore / kRestoreIncompleteMark, "");
  std::vector<int> held;
  for (const fs::path& p : {out_ / ".h.HeLd01.tmp.db", held_restore / kRestoreIncompleteMark}) {
    held.push_back(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.back(), LOCK_EX), 0);
  }
  write_text_file(app_dir / "restored_later" / kRestoreIncompleteMark, "");  // not a restore folder's name
  write_text_file(app_dir / "restored_20250101_020202" / "database.db", "an older restore's, without a mark");
  const fs::path elsewhere = home_.root() / "elsewhere";
  write_text_file(elsewhere / ".b.Ab3xZ9.tmp.db", "not a folder backups go to");

  std::set<std::string> out_kept, app_kept;
  for (const std::string& name : names_in(out_)) {
    if (name.rfind(".Varqesh_auto_20250101_000000.", 0) != 0) out_kept.insert(name);
  }
  for (const std::string& name : names_in(app_dir)) {
    const bool cut_off_restore =
        std::find(cut_off_folders.begin(), cut_off_folders.end(), app_dir / name) != cut_off_folders.end();
    // The list of temporary files names what the cut-off backups left; it goes once they are gone.
    const bool listed_leftovers = name == backup_files::kTemporaryFilesList;
    if (name.rfind(".Varqesh_20250101_000000.", 0) != 0 && !cut_off_restore && !listed_leftovers) app_kept.insert(name);
  }
  ASSERT_LT(out_kept.size(), names_in(out_).size()) << "the cut-off backups left files in both folders";
  ASSERT_LT(app_kept.size() + 2, names_in(app_dir).size());
  out_kept.insert("attachments");  // the start makes the folder beside the book in use

  AppHandle restarted;
  setup_app(restarted, [](AppHandle&, uint16_t) {});
  for (const int fd : held) ::close(fd);

  EXPECT_EQ(names_in(out_), out_kept);
  EXPECT_EQ(names_in(app_dir), app_kept);
  EXPECT_EQ(read_text_file(held_restore / "database.db"), "held");
  EXPECT_TRUE(fs::exists(app_dir / "restored_later" / kRestoreIncompleteMark));
  EXPECT_EQ(names_in(completed[0]), (std::set<std::string>{"attachments", "database.db"}));
  EXPECT_EQ(read_text_file(elsewhere / ".b.Ab3xZ9.tmp.db"), "not a folder backups go to");
  EXPECT_EQ(resolve_database_path(), in_use);
  EXPECT_TRUE(run_command_blocking(restarted, "get_attachment_counts", Json{{"entityType", "expense"}}).ok);
}

// A manual backup into a folder of the user's choosing, where automatic backups never go, cut off
// for real: the list of temporary files names its database copy and partial archive, and the next
// start removes exactly what the list names and may be removed, nothing else.
TEST_F(BackupTest, AtStartTheTemporaryFilesTheListNamesGoWhereverTheyLie) {
  std::mt19937 rng(17);
  add_attachments(1, rng);
  const fs::path chosen = home_.root() / "chosen by the user";
  fs::create_directories(chosen);
  cut_off(app_, when_done("archive"), [&] { backup_database(app_, (chosen / "b.zip").string()); });
  ASSERT_EQ(names_in(chosen).size(), 2u) << "its database copy and its partial archive";

  // Look-alikes the list does not name, and listed paths that are not to be removed: a file a running
  // backup holds, a link, the book in use and its log.
  const std::set<std::string> unlisted = {".b.Ab3xZ9.tmp.db", ".b.zip.q1W2e3.part"};
  for (const std::string& name : unlisted) write_text_file(chosen / name, "not listed");
  const fs::path held = chosen / ".h.HeLd01.tmp.db", link = chosen / ".l.LiNk01.tmp.db";
  write_text_file(held, "held");
  const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  write_text_file(home_.root() / "target", "not ours");
  fs::create_symlink(home_.root() / "target", link);
  const fs::path book = resolve_database_path();
  const fs::path log = book.string() + "-wal";
  ASSERT_TRUE(fs::exists(log));
  backup_files::note_temporary_files({held, link, book, log});

  std::set<std::string> expected = unlisted;
  expected.insert({held.filename().string(), link.filename().string()});
  {
    AppHandle restarted;
    setup_app(restarted, [](AppHandle&, uint16_t) {});
  }
  EXPECT_EQ(names_in(chosen), expected);
  EXPECT_EQ(read_text_file(home_.root() / "target"), "not ours");
  EXPECT_TRUE(fs::exists(book));
  EXPECT_TRUE(fs::exists(log));
  EXPECT_TRUE(fs::exists(home_.app_dir() / backup_files::kTemporaryFilesList)) << "the held file stays listed";

  ::close(fd);
  {
    AppHandle restarted;
    setup_app(restarted, [](AppHandle&, uint16_t) {});
  }
  expected.erase(held.filename().string());
  EXPECT_EQ(names_in(chosen), expected);
  EXPECT_FALSE(fs::exists(home_.app_dir() / backup_files::kTemporaryFilesList));
}

// Killed after the switch but before its mark went: the restore's book is the one in use, and it
// stays whole; only the mark goes.
TEST_F(BackupTest, AtStartARestoreSwitchedToKeepsItsBookAndLosesItsMark) {
  std::mt19937 rng(16);
  add_attachments(2, rng);
  const BackupResult archive = backup_database(app_, (out_ / "good.zip").string());
  restore_database(app_, archive.path);
  const fs::path folder = resolve_database_path().parent_path();
  write_text_file(folder / kRestoreIncompleteMark, "");
  const std::set<std::string> attachments = names_in(folder / "attachments");
  ASSERT_EQ(attachments.size(), 2u);

  AppHandle restarted;
  setup_app(restarted, [](AppHandle&, uint16_t) {});
  EXPECT_FALSE(fs::exists(folder / kRestoreIncompleteMark));
  EXPECT_EQ(names_in(folder / "attachments"), attachments);
  EXPECT_EQ(resolve_database_path(), folder / "database.db");
  const Reply counts = run_command_blocking(restarted, "get_attachment_counts", Json{{"entityType", "expense"}});
  ASSERT_TRUE(counts.ok) << counts.error;
  EXPECT_EQ(counts.value.size(), 2u);
}

// ---- Hostile archives ----------------------------------------------------------------------------

class HostileArchiveTest : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    book_ = resolve_database_path();
    conn().execute(
        "INSERT INTO expenses (expense_number, expense_date, category_id, amount, total_amount, "
        "payment_method, payment_status, description) VALUES ('EXP-1', '2025-01-01', ?1, 5, 5, 'cash', "
        "'paid', 'still here')",
        {category()});
    // A sound database of its own, to put into archives.
    const BackupResult good = backup_database(app_, (out_ / "good.zip").string());
    good_db_ = read_archive(good.path).front().data;
    fs::remove(good.path);
  }

  fs::path book_;
  std::string good_db_;
};

TEST_F(HostileArchiveTest, NoneWritesOutsideItsFolderAndTheCurrentBookStays) {
  const std::string slip = "../../../evil-" + std::to_string(getpid()) + ".txt";
  const std::string absolute = "/tmp/evil-" + std::to_string(getpid()) + ".txt";
  // A database whose pages are damaged but whose header is whole.
  std::string damaged = good_db_;
  for (size_t i = 4096; i < damaged.size() && i < 4096 * 3; ++i) damaged[i] = static_cast<char>(0x5a);
  std::string truncated = build_zip({deflated("database.db", good_db_)});
  truncated.resize(truncated.size() / 2);
  const uint64_t over_cap = RestoreLimits{}.attachment_bytes + 1;

  const struct {
    const char* what;
    std::string archive;  // the bytes of the .zip
    const char* error;    // the start of the refusal
  } cases[] = {
      {"zip-slip entry", build_zip({stored("database.db", good_db_), stored(slip, "x")}), "فایل پشتیبان معتبر نیست: "},
      {"zip-slip inside attachments",
       build_zip({stored("database.db", good_db_), stored("attachments/../../x.txt", "x")}),
       "فایل پشتیبان معتبر نیست: "},
      {"absolute name", build_zip({stored("database.db", good_db_), stored(absolute, "x")}),
       "فایل پشتیبان معتبر نیست: "},
      {"backslashes", build_zip({stored("database.db", good_db_), stored("attachments\\..\\..\\evil.txt", "x")}),
       "فایل پشتیبان معتبر نیست: "},
      {"drive letter", build_zip({stored("database.db", good_db_), stored("C:/evil.txt", "x")}),
       "فایل پشتیبان معتبر نیست: "},
      // libzip gives this name with a blank for the NUL: it would be unpacked as "attachments/a b.pdf".
      {"NUL in a name",
       build_zip({stored("database.db", good_db_), stored(std::string("attachments/a\0b.pdf", 19), "x")}),
       "فایل پشتیبان معتبر نیست: نام ناامن در آرشیو: «attachments/a?b.pdf»"},
      {"duplicate database", build_zip({stored("database.db", good_db_), stored("database.db", "not a database")}),
       "فایل پشتیبان معتبر نیست: "},
      {"symbolic link", build_zip({stored("database.db", good_db_), symlink_entry("attachments/link", "/etc/passwd")}),
       "فایل پشتیبان معتبر نیست: "},
      {"not a database", build_zip({stored("database.db", "SQLite? no, just text")}), kNotABackupText},
      {"damaged database", build_zip({deflated("database.db", damaged)}),
       "خطا در آماده‌سازی دیتابیس: "},
      {"truncated archive", truncated, "فایل پشتیبان معتبر نیست: "},
      {"not a zip at all", "PK but nothing more", "فایل پشتیبان معتبر نیست: "},
      {"no database", build_zip({stored("attachments/a.pdf", "x")}), "فایل دیتابیس در آرشیو پشتیبان پیدا نشد"},
      {"bomb declaring 1 GiB", build_zip({stored("database.db", good_db_), zeros("attachments/bomb.pdf", 1ull << 30)}),
       "فایل پشتیبان معتبر نیست: "},
      {"bomb just over the cap", build_zip({stored("database.db", good_db_), zeros("attachments/bomb.pdf", over_cap)}),
       "فایل پشتیبان معتبر نیست: "},
      {"bomb declaring less than it holds",
       build_zip({stored("database.db", good_db_), zeros("attachments/bomb.pdf", over_cap, 1000)}),
       "استخراج فایل پشتیبان ناموفق بود: "},
  };
  const fs::path archive = out_ / "hostile.zip";
  write_text_file(archive, "");
  const std::set<std::string> before = all_paths(home_.root());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_text_file(archive, c.archive);
    const std::string error = error_text_of([&] { restore_database(app_, archive.string()); });
    EXPECT_EQ(error.rfind(without_zwnj(c.error), 0), 0u) << error;
    EXPECT_EQ(all_paths(home_.root()), before) << "no file anywhere but the archive itself";
    EXPECT_FALSE(fs::exists(absolute));
    EXPECT_FALSE(fs::exists(home_.root().parent_path() / ("evil-" + std::to_string(getpid()) + ".txt")));
    expect_current_book_in_use(book_);
  }
}

TEST_F(HostileArchiveTest, NonDatabaseFileLeftExactlyAsItWasAndTheBookStays) {
  for (const std::string& content : {std::string("plain text, no database"), std::string()}) {
    const fs::path file = out_ / "chosen.db";
    write_text_file(file, content);
    EXPECT_EQ(error_text_of([&] { restore_database(app_, file.string()); }), kNotABackupText);
    EXPECT_EQ(read_text_file(file), content);
    EXPECT_EQ(std::distance(fs::directory_iterator(out_), {}), 1) << "no -wal, -shm or journal beside it";
    EXPECT_FALSE(fs::exists(home_.app_dir() / "database_path.txt"));
    expect_current_book_in_use(book_);
  }
  EXPECT_EQ(error_text_of([&] { restore_database(app_, (out_ / "missing.zip").string()); }), "فایل پشتیبان یافت نشد");
}

TEST_F(HostileArchiveTest, MoreThanTheLimitsAllowIsRefusedBeforeAnythingIsWritten) {
  const fs::path archive = out_ / "big.zip";
  write_text_file(archive,
                  build_zip({stored("database.db", good_db_), deflated("attachments/a.pdf", std::string(5000, 'a'))}));
  RestoreLimits limits;
  limits.total_bytes = good_db_.size() + 4999;
  EXPECT_EQ(error_text_of([&] { restore_database(app_, archive.string(), limits); }),
            without_zwnj("فایل پشتیبان معتبر نیست: حجم کل آرشیو بیش از حد مجاز است"));
  limits = RestoreLimits{};
  limits.entries = 1;
  EXPECT_EQ(
      error_text_of([&] { restore_database(app_, archive.string(), limits); }),
      without_zwnj(
          "فایل پشتیبان معتبر نیست: تعداد فایل‌های آرشیو بیش از حد مجاز است"));
  EXPECT_TRUE(restore_folders().empty());
  expect_current_book_in_use(book_);
  limits = RestoreLimits{};
  restore_database(app_, archive.string(), limits);
  EXPECT_EQ(restore_folders().size(), 1u);
}

// The names are read once more from the archive's own bytes (for a NUL, which libzip turns into a
// blank): archives other writers make, with a comment, with the ZIP64 end records of more than
// 65,535 entries, or with a name in a Unicode path field, are read as libzip reads them.
TEST_F(HostileArchiveTest, ArchivesOfOtherWritersAreReadWhole) {
  auto with_libzip = [&](const fs::path& path, int skipped_entries, const char* comment) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    zip_file_add(za, "database.db", zip_source_buffer(za, good_db_.data(), good_db_.size(), 0), 0);
    zip_file_add(za, "attachments/a.pdf", zip_source_buffer(za, "pdf", 3, 0), 0);
    for (int i = 0; i < skipped_entries; ++i) {
      zip_file_add(za, ("notes/" + std::to_string(i)).c_str(), zip_source_buffer(za, "", 0, 0), 0);
    }
    if (comment) zip_set_archive_comment(za, comment, static_cast<zip_uint16_t>(std::strlen(comment)));
    ASSERT_EQ(zip_close(za), 0);
  };
  // A Unicode path field: its name (UTF-8) in place of the plain one, whose CRC it carries.
  const std::string plain = "attachments/x.pdf", unicode = "attachments/رسید.pdf";
  const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(plain.data()), static_cast<uInt>(plain.size()));
  RawEntry named = stored(plain, "pdf");
  put16(named.extra, 0x7075);
  put16(named.extra, static_cast<uint32_t>(5 + unicode.size()));
  named.extra += '\x01';
  put32(named.extra, crc);
  named.extra += unicode;

  const fs::path archive = out_ / "other.zip";
  const struct {
    const char* what;
    std::function<void()> write;
    const char* attachment;
  } cases[] = {
      {"a comment", [&] { with_libzip(archive, 0, "written elsewhere"); }, "a.pdf"},
      {"ZIP64 end records", [&] { with_libzip(archive, 70000, nullptr); }, "a.pdf"},
      {"a Unicode path field",
       [&] {
         write_text_file(archive, build_zip({stored("database.db", good_db_), named}));
       },
       "رسید.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.write();
    restore_database(app_, archive.string());
    const fs::path folder = resolve_database_path().parent_path();
    EXPECT_EQ(names_in(folder / "attachments"), std::set<std::string>{c.attachment});
    EXPECT_EQ(read_text_file(folder / "attachments" / c.attachment), "pdf");
  }
}

TEST_F(HostileArchiveTest, PointerFileThatCannotBeWrittenKeepsTheCurrentBook) {
  const fs::path archive = out_ / "good.zip";
  write_text_file(archive, build_zip({stored("database.db", good_db_)}));
  fs::create_directories(home_.app_dir() / "database_path.txt");  // a folder: the rename over it fails
  const std::string error = error_text_of([&] { restore_database(app_, archive.string()); });
  EXPECT_EQ(error.rfind(without_zwnj("خطا در تغییر مسیر دیتابیس: "), 0), 0u) << error;
  EXPECT_TRUE(restore_folders().empty());
  expect_current_book_in_use(book_);
}

// A full disk, played by a file-size limit in a child process: the write fails, the restore stops,
// its folder goes and the book in use stays.
TEST_F(HostileArchiveTest, DiskFullStopsCleanly) {
  const fs::path archive = out_ / "large.zip";
  std::mt19937 rng(7);
  write_text_file(
      archive, build_zip({stored("database.db", good_db_), stored("attachments/a.pdf", random_bytes(rng, 4 << 20))}));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string error = error_text_of([&] { restore_database(app_, archive.string()); });
    _exit(error.rfind(without_zwnj("استخراج فایل پشتیبان ناموفق بود: فایل بیش از اندازه مجاز بزرگ است (File too large"),
                      0) == 0
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(restore_folders().empty());
  expect_current_book_in_use(book_);
}

}  // namespace
}  // namespace varqesh
