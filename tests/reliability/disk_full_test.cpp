// Backups, restores and recording on a disk that fills up. The full disk is a small tmpfs mounted for
// the test where this process may mount one (root with the right to mount); elsewhere the work runs
// in a child process whose files may not grow past a limit (RLIMIT_FSIZE), so that a write past it
// fails as on a full disk. Either way the failure must be a clear error, nothing answered as saved may
// be lost, and an earlier archive and the book must stay intact.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/book.h"
#include "areas/attachments/attachments.h"
#include "areas/backup/backup.h"
#include "areas/settings/setting_keys.h"
#include "db/location.h"
#include "dispatch/dispatcher.h"
#include "reliability/counts.h"
#include "support/ledger_invariant.h"
#include "support/temp_home.h"

namespace varqesh {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::write_text_file;

// A tmpfs of a given size on a new folder, unmounted and removed again at the end; mounted() is false
// where the system refuses the mount, or where VARQESH_NO_TMPFS is set (to run the other way here).
class SmallDisk {
 public:
  explicit SmallDisk(uint64_t bytes) {
    std::string pattern = (fs::temp_directory_path() / "varqesh-small-disk-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    path_ = pattern;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    mounted_ = !std::getenv("VARQESH_NO_TMPFS") &&
               ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (path_.empty()) return;
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const fs::path& path() const { return path_; }

  // Takes all the free space but `leave` bytes with a file of its own; gives that file.
  fs::path fill_leaving(uint64_t leave) const {
    struct statvfs vfs {};
    if (::statvfs(path_.c_str(), &vfs) != 0) return {};
    const uint64_t free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    const fs::path filler = path_ / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    if (free_bytes > leave) ::posix_fallocate(fd, 0, static_cast<off_t>(free_bytes - leave));
    ::close(fd);
    return filler;
  }

 private:
  fs::path path_;
  bool mounted_ = false;
};

// Runs `work` in a child process whose files may not grow past `limit` bytes, with a book of its own
// (the same file, opened anew: a connection is never carried across a fork). Gives what the child
// wrote to its output, or a text starting "child:" when it failed to end within a minute.
std::string run_in_limited_child(rlim_t limit, const std::function<std::string(AppHandle&)>& work) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return "child: no pipe";
  const pid_t pid = fork();
  if (pid < 0) return "child: no fork";
  if (pid == 0) {
    ::close(fds[0]);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    std::string out;
    try {
      AppHandle app;
      install_database_state(app);
      out = work(app);
    } catch (const std::exception& e) {
      out = std::string("child: ") + e.what();
    }
    for (size_t off = 0; off < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + off, out.size() - off);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    _exit(0);
  }
  ::close(fds[1]);
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buf[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      ::kill(pid, SIGKILL);
      out = "child: no end within a minute";
      break;
    }
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

std::string random_bytes(std::mt19937& rng, size_t n) {
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

std::vector<std::string> folder_listing(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

Json paid_expense(int i, const std::string& description) {
  return {{"expense",
           {{"expense_date", "2024-06-01"},
            {"category_id", 1},
            {"amount", 1000 + i},
            {"description", description},
            {"payment_method", "cash"},
            {"payment_status", "paid"},
            {"account_id", nullptr}}}};
}

class DiskFullTest : public testing::BookTest {
 protected:
  int64_t count(const std::string& sql) { return conn().query_integer(sql); }
  std::string integrity() {
    return conn().query_row("PRAGMA integrity_check", {}, [](const Row& r) { return r.text(0); });
  }
  std::string last_backup() {
    const Reply r = run_command_blocking(app_, "get_setting", Json{{"key", kLastBackupKey}});
    return r.ok && r.value.is_string() ? r.value.get<std::string>() : "";
  }
  // An attachment of the book, "scan.pdf" with these bytes, and its row (a backup packs the files
  // its rows name).
  void put_scan(const std::string& bytes) {
    write_text_file(attachments_dir(app_) / "scan.pdf", bytes);
    conn().execute(
        "INSERT INTO attachments (entity_type, entity_id, file_name, stored_name) "
        "VALUES ('expense', 1, 'scan.pdf', 'scan.pdf')");
  }
};

// The disk fills while the archive is written (an attachment that does not fit), or already while
// the database is copied (a disk all but full).
struct FullBackupCase {
  const char* what;
  size_t attachment_bytes;  // random, so that Deflate cannot shrink it
  uint64_t leave_on_tmpfs;  // the free space left on the small disk; 0: no filling
  rlim_t child_limit;
  const char* tmpfs_text;  // in the error on the small disk
  const char* child_text;  // in the error under the file-size limit
};

void PrintTo(const FullBackupCase& c, std::ostream* os) { *os << c.what; }

class BackupOntoAFullFolder : public DiskFullTest, public ::testing::WithParamInterface<FullBackupCase> {};

TEST_P(BackupOntoAFullFolder, FailsClearlyAndKeepsTheEarlierArchiveAndTheBook) {
  const FullBackupCase& c = GetParam();
  SCOPED_TRACE(c.what);
  SmallDisk disk(2 << 20);
  const bool on_tmpfs = disk.mounted();
  const fs::path folder = on_tmpfs ? disk.path() : home_.root() / "backups";
  fs::create_directories(folder);
  ASSERT_TRUE(run_command_blocking(app_, "add_expense", paid_expense(1, "before the backups")).ok);
  const fs::path target = folder / "book.zip";
  backup_database(app_, target.string());
  const std::string earlier = read_text_file(target);
  const std::string stamp = last_backup();
  ASSERT_FALSE(stamp.empty());

  std::mt19937 rng(45);
  if (c.attachment_bytes) put_scan(random_bytes(rng, c.attachment_bytes));
  std::string error;
  if (on_tmpfs) {
    const fs::path filler = c.leave_on_tmpfs ? disk.fill_leaving(c.leave_on_tmpfs) : fs::path();
    error = testing::error_text_of([&] { backup_database(app_, target.string()); });
    if (!filler.empty()) fs::remove(filler);
  } else {
    error = run_in_limited_child(c.child_limit, [&](AppHandle& app) {
      return testing::error_text_of([&] { backup_database(app, target.string()); });
    });
  }
  SCOPED_TRACE(on_tmpfs ? "a full tmpfs" : "a file-size limit");
  EXPECT_NE(error.find(testing::without_zwnj(on_tmpfs ? c.tmpfs_text : c.child_text)), std::string::npos) << error;
  EXPECT_EQ(read_text_file(target), earlier) << "the earlier archive changed";
  EXPECT_EQ(folder_listing(folder), std::vector<std::string>{"book.zip"}) << "a temporary file was left";
  EXPECT_EQ(last_backup(), stamp);
  EXPECT_EQ(integrity(), "ok");
  EXPECT_EQ(count("SELECT COUNT(*) FROM expenses WHERE description = 'before the backups'"), 1);
}

INSTANTIATE_TEST_SUITE_P(DiskFull, BackupOntoAFullFolder,
                         ::testing::Values(FullBackupCase{"the archive does not fit", 3 << 20, 0, 1 << 20,
                                                          "No space left on device", "File too large"},
                                           FullBackupCase{
                                               "the database copy does not fit", 0, 64 << 10, 128 << 10,
                                               "database or disk is full",
                                               "رونوشت‌برداری از دیتابیس انجام نشد: "}),
                         [](const ::testing::TestParamInfo<FullBackupCase>& info) {
                           return info.index == 0 ? std::string("ArchiveDoesNotFit")
                                                  : std::string("DatabaseCopyDoesNotFit");
                         });

TEST_F(DiskFullTest, RestoreOntoAFullDiskKeepsTheCurrentBookAndThePointer) {
  SmallDisk disk(48 << 20);
  const bool on_tmpfs = disk.mounted();
  if (on_tmpfs) {
    // The application folder, where a restore unpacks, on the small disk.
    setenv("XDG_DATA_HOME", disk.path().c_str(), 1);
    install_database_state(app_);
  }
  const fs::path app_dir = app_data_dir();
  ASSERT_TRUE(run_command_blocking(app_, "add_expense", paid_expense(1, "the current book")).ok);
  std::mt19937 rng(46);
  put_scan(random_bytes(rng, 8 << 20));
  const fs::path archive = home_.root() / "archive.zip";
  backup_database(app_, archive.string());
  fs::remove(attachments_dir(app_) / "scan.pdf");
  const std::string archive_bytes = read_text_file(archive);
  const fs::path pointer = app_dir / kPointerFileName;
  const bool had_pointer = fs::exists(pointer);
  const std::string pointer_text = had_pointer ? read_text_file(pointer) : "";
  const fs::path book = resolve_database_path();
  const auto before = folder_listing(app_dir);

  std::string error;
  if (on_tmpfs) {
    error = testing::error_text_of([&] { restore_database(app_, archive.string()); });
  } else {
    error = run_in_limited_child(1 << 20, [&](AppHandle& app) {
      return testing::error_text_of([&] { restore_database(app, archive.string()); });
    });
  }
  SCOPED_TRACE(on_tmpfs ? "a full tmpfs" : "a file-size limit");
  // The refusal before anything is unpacked, or the system's own text once a write failed.
  const std::string expected = testing::without_zwnj(on_tmpfs ? "فضای خالی دیسک برای بازیابی کافی نیست"
                                                              : "استخراج فایل پشتیبان ناموفق بود: File too large");
  EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
  EXPECT_EQ(folder_listing(app_dir), before) << "the restore left a folder or a file";
  EXPECT_EQ(fs::exists(pointer), had_pointer);
  if (had_pointer) {
    EXPECT_EQ(read_text_file(pointer), pointer_text);
  }
  EXPECT_EQ(resolve_database_path(), book);
  EXPECT_EQ(read_text_file(archive), archive_bytes);
  EXPECT_EQ(integrity(), "ok");
  EXPECT_EQ(count("SELECT COUNT(*) FROM expenses WHERE description = 'the current book'"), 1);
}

// Records paid expenses until the disk is full: every expense answered as saved is there with its
// ledger entry, the failure is the database's own text, the book stays whole and readable, and once
// there is room again the next expense is saved.
TEST_F(DiskFullTest, RecordingUntilTheDiskIsFullLosesNothingAnsweredAndGoesOnOnceThereIsRoom) {
  SmallDisk disk(16 << 20);
  const bool on_tmpfs = disk.mounted();
  if (on_tmpfs) {
    write_database_path_file((disk.path() / "book.db").string());
    install_database_state(app_);
  }
  const fs::path book = resolve_database_path();
  const std::string description(2000, 'x');
  // The child's output, or this process's: one line per saved id, then "error:" and the failure.
  auto record_until_full = [&](AppHandle& app) {
    std::string out;
    for (int i = 0; i < 20000; ++i) {
      const Reply r = run_command_blocking(app, "add_expense", paid_expense(i, description));
      if (!r.ok) return out + "error:" + r.error;
      out += std::to_string(r.value.get<int64_t>()) + "\n";
    }
    return out + "error:none after 20000 expenses";
  };
  std::string out;
  fs::path filler;
  if (on_tmpfs) {
    filler = disk.fill_leaving(2 << 20);
    out = record_until_full(app_);
  } else {
    // The write-ahead log emptied first, so that the limit leaves the same room in both files.
    conn().execute("PRAGMA wal_checkpoint(TRUNCATE)");
    out = run_in_limited_child(static_cast<rlim_t>(fs::file_size(book)) + (512 << 10), record_until_full);
    install_database_state(app_);
  }
  SCOPED_TRACE(on_tmpfs ? "a full tmpfs" : "a file-size limit");
  const size_t at = out.rfind("error:");
  ASSERT_NE(at, std::string::npos) << out.substr(0, 300);
  const std::string error = out.substr(at + 6);
  std::set<int64_t> saved;
  for (size_t start = 0, nl; (nl = out.find('\n', start)) != std::string::npos && nl < at; start = nl + 1) {
    saved.insert(std::stoll(out.substr(start, nl - start)));
  }
  EXPECT_NE(error.find(on_tmpfs ? "database or disk is full" : "disk I/O error"), std::string::npos) << error;
  EXPECT_GT(saved.size(), 10u) << "the disk filled before the test recorded anything: " << error;

  // The book as it stands on the full disk: whole, readable, every answered expense posted.
  EXPECT_EQ(integrity(), "ok");
  EXPECT_TRUE(testing::ledger_balanced(conn()));
  EXPECT_TRUE(testing::cashflow_postings_follow_records(conn()));
  const Reply listed = run_command_blocking(app_, "get_expenses", Json::object());
  EXPECT_TRUE(listed.ok) << listed.error;
  for (int64_t id : saved) {
    ASSERT_EQ(count("SELECT COUNT(*) FROM expenses e JOIN account_ledger_entries l ON l.source_type = 'expense' "
                    "AND l.source_id = e.id WHERE e.id = " +
                    std::to_string(id)),
              1)
        << "expense " << id << " was answered as saved";
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM expenses"), static_cast<int64_t>(saved.size()));

  // Room again: the same connection saves the next one.
  if (on_tmpfs) fs::remove(filler);
  const Reply again = run_command_blocking(app_, "add_expense", paid_expense(0, "once there is room"));
  EXPECT_TRUE(again.ok) << again.error;
  EXPECT_TRUE(testing::ledger_balanced(conn()));
  reliability::report_count(std::string("[Disk full] ") + (on_tmpfs ? "tmpfs" : "file-size limit") + ": " +
                            std::to_string(saved.size()) +
                            " expenses answered as saved before the disk was full, all present");
}

}  // namespace
}  // namespace varqesh
