// Restores while attachments are added and deleted: four writers add and delete attachments through
// the commands while restores switch the program from book to book and backups are taken, for a
// bounded number of restores. Afterwards every book the program used (the first one and every
// restored folder) has a file for each of its rows and no file that none of its rows names, and every
// archive holds only files that its own database copy names.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "areas/attachments/attachments.h"
#include "db/location.h"
#include "db/sqlite.h"
#include "dispatch/dispatcher.h"
#include "reliability/counts.h"
#include "support/temp_home.h"

namespace varqesh {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWriters = 4;
constexpr int kRestores = 12;
constexpr auto kRunLimit = 90s;  // a run still going by then counts as stuck

// The stored names of a book's attachment rows.
std::set<std::string> row_names(const fs::path& book) {
  Connection conn(book.string(), SQLITE_OPEN_READONLY);
  const auto names = conn.query_rows("SELECT stored_name FROM attachments", {}, [](const Row& r) { return r.text(0); });
  return {names.begin(), names.end()};
}

// The names of the files in a folder; none when it is missing.
std::set<std::string> file_names(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) names.insert(it->path().filename().string());
  }
  return names;
}

// What an archive packs beside its database copy's rows: the packed names the copy does not name.
std::vector<std::string> packed_without_row(const fs::path& archive, const fs::path& scratch) {
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
  if (!za) return {"unreadable archive " + archive.string()};
  std::set<std::string> packed;
  std::string database;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    const std::string name = st.name;
    if (name.rfind("attachments/", 0) == 0) packed.insert(name.substr(12));
    if (name == "database.db") {
      database.resize(st.size);
      zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
      zip_fread(f, database.data(), st.size);
      zip_fclose(f);
    }
  }
  zip_discard(za);
  testing::write_text_file(scratch, database);
  const std::set<std::string> rows = row_names(scratch);
  fs::remove(scratch);
  std::vector<std::string> out;
  for (const std::string& name : packed) {
    if (!rows.count(name)) out.push_back(name);
  }
  return out;
}

class RestoreWhileWritingTest : public testing::BookTest {};

TEST_F(RestoreWhileWritingTest, EveryBookKeepsAFileForEachRowAndNoFileWithoutOne) {
  const fs::path sources = home_.root() / "sources";
  const fs::path backups = home_.root() / "backups";
  fs::create_directories(backups);
  for (int i = 0; i < kWriters; ++i)
    testing::write_text_file(sources / ("receipt " + std::to_string(i) + ".pdf"), std::string(4000 + i, 'r'));
  // Two books to switch between, each with attachments of its own.
  std::vector<std::string> archives;
  for (int b = 0; b < 2; ++b) {
    for (int i = 0; i < 3; ++i) {
      const Reply r = run_command_blocking(
          app_, "add_attachment",
          {{"entityType", "expense"}, {"entityId", b * 10 + i}, {"sourcePath", (sources / "receipt 0.pdf").string()}});
      ASSERT_TRUE(r.ok) << r.error;
    }
    const Reply r = run_command_blocking(app_, "backup_database",
                                         {{"targetPath", (backups / ("book" + std::to_string(b))).string()}});
    ASSERT_TRUE(r.ok) << r.error;
    archives.push_back(r.value["path"].get<std::string>());
  }

  std::atomic<bool> restoring{true};
  std::atomic<int> adds{0}, deletes{0}, restores{0}, backups_taken{0};
  std::mutex faults_mutex;
  std::vector<std::string> faults;
  auto fault = [&](const std::string& f) {
    std::lock_guard<std::mutex> lock(faults_mutex);
    faults.push_back(f);
  };
  const uint32_t seed = std::random_device{}();
  std::vector<std::future<void>> runs;
  for (int w = 0; w < kWriters; ++w) {
    runs.push_back(std::async(std::launch::async, [&, w] {
      std::mt19937 rng(seed + static_cast<uint32_t>(w));
      const std::string source = (sources / ("receipt " + std::to_string(w) + ".pdf")).string();
      const int64_t owner = 100 + w;
      while (restoring) {
        const Reply added = run_command_blocking(
            app_, "add_attachment", {{"entityType", "expense"}, {"entityId", owner}, {"sourcePath", source}});
        if (!added.ok) {
          fault("add: " + added.error);
          continue;
        }
        ++adds;
        if (rng() % 2 == 0) continue;
        // One of this writer's attachments in the book now in use, which may be another by now.
        const Reply listed =
            run_command_blocking(app_, "get_attachments", {{"entityType", "expense"}, {"entityId", owner}});
        if (!listed.ok || listed.value.empty()) continue;
        const Json& pick = listed.value[rng() % listed.value.size()];
        const Reply deleted = run_command_blocking(app_, "delete_attachment", {{"id", pick["id"]}});
        if (deleted.ok)
          ++deletes;
        else if (deleted.error != kAttachmentNotFoundText)
          fault("delete: " + deleted.error);
      }
    }));
  }
  runs.push_back(std::async(std::launch::async, [&] {
    for (int i = 0; restoring; ++i) {
      const fs::path target = backups / ("during " + std::to_string(i) + ".zip");
      const Reply r = run_command_blocking(app_, "backup_database", {{"targetPath", target.string()}});
      if (!r.ok) {
        fault("backup: " + r.error);
        continue;
      }
      ++backups_taken;
      for (const std::string& name : packed_without_row(target, backups / "copy.db")) {
        fault("an archive packs " + name + " without its row");
      }
      fs::remove(target);
    }
  }));
  for (int i = 0; i < kRestores; ++i) {
    const Reply r =
        run_command_blocking(app_, "restore_database", {{"sourcePath", archives[static_cast<size_t>(i % 2)]}});
    if (r.ok)
      ++restores;
    else
      fault("restore: " + r.error);
  }
  restoring = false;
  for (auto& run : runs) ASSERT_EQ(run.wait_for(kRunLimit), std::future_status::ready) << "a writer is stuck";

  // Every book the program used: the first one and each restored folder.
  std::vector<std::pair<fs::path, fs::path>> books = {
      {home_.app_dir() / "varqesh.db", home_.app_dir() / "attachments"}};
  for (const auto& e : fs::directory_iterator(home_.app_dir())) {
    if (e.path().filename().string().rfind("restored_", 0) == 0)
      books.push_back({e.path() / "database.db", e.path() / "attachments"});
  }
  int rows_without_file = 0, files_without_row = 0;
  for (const auto& [book, folder] : books) {
    const std::set<std::string> rows = row_names(book), files = file_names(folder);
    for (const std::string& name : rows) {
      if (!files.count(name)) ++rows_without_file, fault(book.string() + ": a row without its file " + name);
    }
    for (const std::string& name : files) {
      if (!rows.count(name)) ++files_without_row, fault(book.string() + ": a file without a row " + name);
    }
  }
  for (const std::string& f : faults) ADD_FAILURE() << f << " (seed " << seed << ")";
  EXPECT_EQ(restores.load(), kRestores);
  EXPECT_GT(adds.load(), kWriters);
  reliability::report_count("[Restore while writing] " + std::to_string(restores.load()) + " restores and " +
                            std::to_string(backups_taken.load()) + " backups beside " + std::to_string(adds.load()) +
                            " adds and " + std::to_string(deletes.load()) + " deletes of attachments by " +
                            std::to_string(kWriters) + " writers, " + std::to_string(books.size()) +
                            " books checked: " + std::to_string(rows_without_file) + " rows without a file, " +
                            std::to_string(files_without_row) + " files without a row");
}

}  // namespace
}  // namespace varqesh
