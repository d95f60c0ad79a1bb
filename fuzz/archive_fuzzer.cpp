// Fuzzes the restore's archive reader: the whole listing check and the unpacking into a folder of
// its own. An input is either an archive's bytes as they stand, or (first byte 0) a recipe from
// which a well-formed archive is built with libzip: entry names drawn from hostile forms, contents,
// methods, folders and symbolic links. Whatever the archive, the reader either unpacks into one new
// "restored_" folder that holds the database and nothing outside "attachments/", or fails with its
// text and leaves the application folder as it was.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "areas/backup/backup.h"
#include "areas/backup/progress.h"
#include "util/error.h"

using namespace varqesh;
namespace fs = std::filesystem;

namespace {

fs::path g_root;     // XDG_DATA_HOME of the run
fs::path g_app_dir;  // the application folder under it
fs::path g_archive;  // where each input's archive is written

[[noreturn]] void fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

const char* const kNames[] = {
    "database.db",
    "attachments/",
    "attachments/a.png",
    "attachments/b.pdf",
    "backup-info.json",
    "../database.db",
    "/database.db",
    "attachments/../database.db",
    "attachments\\x.png",
    "C:/x",
    "attachments/./a",
    "attachments//a",
    "attachments/sub/a.png",
    "./database.db",
    "database.db/",
    "attachments/a\x01",
    "attachments/\xff\xfe",
    "",
    "/",
    "..",
    "a:b",
    "attachments/..",
};

void write_recipe_archive(FuzzedDataProvider& in) {
  fs::remove(g_archive);
  int err = 0;
  zip_t* za = zip_open(g_archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (za == nullptr) fault("zip_open", std::to_string(err));
  std::vector<std::string> contents;  // kept alive until zip_close reads them
  contents.reserve(16);
  const int entries = in.ConsumeIntegralInRange<int>(0, 12);
  for (int i = 0; i < entries && in.remaining_bytes() > 0; ++i) {
    std::string name = in.ConsumeBool() ? kNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)]
                                        : in.ConsumeRandomLengthString(40);
    const int kind = in.ConsumeIntegralInRange<int>(0, 3);
    if (kind == 0) {
      zip_dir_add(za, name.c_str(), ZIP_FL_ENC_RAW);
      continue;
    }
    contents.push_back(in.ConsumeRandomLengthString(4096));
    zip_source_t* src = zip_source_buffer(za, contents.back().data(), contents.back().size(), 0);
    if (src == nullptr) continue;
    const zip_int64_t index = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(src);
      continue;
    }
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), kind == 2 ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    if (kind == 3) {
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
  }
  if (zip_close(za) != 0) zip_discard(za);
}

void write_raw_archive(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(g_archive.c_str(), "wb");
  if (f == nullptr) fault("fopen", g_archive.string());
  if (size > 0 && std::fwrite(data, 1, size, f) != size) fault("fwrite", g_archive.string());
  std::fclose(f);
}

std::vector<fs::path> restored_folders() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(g_app_dir)) {
    if (e.path().filename().string().rfind(kRestoreFolderPrefix, 0) == 0) out.push_back(e.path());
  }
  return out;
}

void check_unpacked(const UnpackedArchive& u) {
  if (u.database != u.folder / kArchiveDatabaseEntry || !fs::is_regular_file(u.database)) {
    fault("no database in the restored folder", u.folder.string());
  }
  for (const auto& e : fs::recursive_directory_iterator(u.folder)) {
    const fs::path rel = fs::relative(e.path(), u.folder);
    const std::string first = rel.begin()->string();
    if (e.is_symlink()) fault("a symbolic link unpacked", rel.string());
    if (first != kArchiveDatabaseEntry && first != kArchiveAttachmentsFolder)
      fault("an unexpected file unpacked", rel.string());
    if (first == kArchiveAttachmentsFolder && std::distance(rel.begin(), rel.end()) > 2) {
      fault("a nested attachment unpacked", rel.string());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_root = fs::temp_directory_path() / ("varqesh-archive-fuzz-" + std::to_string(getpid()));
  fs::remove_all(g_root);
  fs::create_directories(g_root);
  setenv("XDG_DATA_HOME", g_root.c_str(), 1);
  g_app_dir = g_root / "com.varqesh.app";
  fs::create_directories(g_app_dir);
  g_archive = g_root / "input.zip";
  std::atexit([] { fs::remove_all(g_root); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == 0) {
    FuzzedDataProvider in(data + 1, size - 1);
    write_recipe_archive(in);
  } else {
    write_raw_archive(data, size);
  }
  static AppHandle app;
  RestoreLimits limits;
  limits.database_bytes = 1 << 20;
  limits.attachment_bytes = 1 << 20;
  limits.total_bytes = 2 << 20;
  limits.entries = 64;
  ProgressReporter progress(app, "restore");
  try {
    const UnpackedArchive u = restore_database_from_zip(app, g_archive.string(), limits, progress);
    const auto folders = restored_folders();
    if (folders.size() != 1 || folders[0] != u.folder) fault("not exactly one restored folder", u.folder.string());
    check_unpacked(u);
  } catch (const AppError& e) {
    if (std::string_view(e.text()).empty()) fault("a failure without a text", "");
    if (!restored_folders().empty()) fault("a failed restore left its folder", e.text());
  }
  for (const fs::path& folder : restored_folders()) fs::remove_all(folder);
  return 0;
}
