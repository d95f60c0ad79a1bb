// The file and dialog bodies: dialogs through the shell's services, whole-file writes and reads with
// a strict base64 decoder, showing a folder, and ending the process.
#include "areas/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/services.h"
#include "util/base64.h"
#include "util/error.h"
#include "util/files.h"
#include "util/json.h"
#include "util/text.h"
#include "util/utf8.h"

namespace varqesh {

namespace {

namespace fs = std::filesystem;

// The answer of one dialog command. The shell calls `answer` once; if it drops its callback
// without calling it, the command answers "Dialog cancelled".
class DialogCompletion {
 public:
  explicit DialogCompletion(ReplyFn done) : done_(std::move(done)) {}
  ~DialogCompletion() { give(Reply{false, nullptr, "Dialog cancelled"}); }

  void answer(const FileDialogAnswer& a) {
    switch (a.outcome) {
      // A path as the system gives it, as UTF-8 text: each stretch that is not well-formed becomes
      // one U+FFFD. Such a text no longer names the file on disk, but it never fails.
      case FileDialogAnswer::Outcome::Chosen:
        give(Reply{true, Json(replace_invalid_utf8(a.path, Utf8Replacement::EachStretch)), {}});
        break;
      case FileDialogAnswer::Outcome::Cancelled:
        give(Reply{true, nullptr, {}});
        break;
      case FileDialogAnswer::Outcome::Failed:
        give(Reply{false, nullptr, "Dialog cancelled"});
        break;
    }
  }

 private:
  void give(Reply r) {
    ReplyFn done;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!done_) return;
      done = std::move(done_);
      done_ = nullptr;
    }
    done(std::move(r));
  }

  std::mutex mutex_;
  ReplyFn done_;
};

// Shows one dialog; the completion answers `done` (see ask_save_path).
void run_dialog(AppHandle& app, FileDialogRequest request, ReplyFn done) {
  auto completion = std::make_shared<DialogCompletion>(std::move(done));
  Services* services = app.services();
  if (services == nullptr) return;  // no dialog facility: the completion answers "Dialog cancelled"
  services->show_file_dialog(std::move(request), [completion](FileDialogAnswer a) { completion->answer(a); });
}

FileDialogRequest filtered_request(FileDialogKind kind, const FileFilter& filter) {
  FileDialogRequest request;
  request.kind = kind;
  request.filter_name = filter.name;
  request.filter_extensions = filter.extensions;
  return request;
}

// ---- Files ---------------------------------------------------------------------------------

constexpr const char* kInvalidPathText = "مسیر معتبر نیست";

// A path from the page is used whole or not at all: the system would end it at a NUL byte, so that
// "f.txt\0.png" named f.txt.
void check_path(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw AppError(kInvalidPathText);
}

// Writes a file whole (see write_file_bytes).
void write_whole_file(const std::string& path, std::string_view data) {
  check_path(path);
  write_file_atomically(path, data);
}

// Standard base64 as a strict decoder reads it: canonical "=" padding, zero trailing bits, no white
// space. Messages name the offending byte's value and offset.
class Base64Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void invalid_symbol(size_t offset, unsigned char byte) {
  throw Base64Error("Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".");
}

std::string decode_base64(std::string_view in) {
  const size_t rem = in.size() % 4;
  // A stray last byte (a line feed, say) is named before anything else.
  if (rem == 1) {
    const auto last = static_cast<unsigned char>(in.back());
    if (last != '=' && base64_value(last) < 0) invalid_symbol(in.size() - 1, last);
  }
  // Every quad but the last, which may carry padding.
  size_t body = in.size() - rem;
  if (rem == 0) body = body >= 4 ? body - 4 : 0;
  std::string out;
  out.reserve(in.size() / 4 * 3 + 3);
  for (size_t i = 0; i < body; i += 4) {
    uint32_t n = 0;
    for (size_t k = 0; k < 4; ++k) {
      const auto c = static_cast<unsigned char>(in[i + k]);
      const int v = base64_value(c);
      if (v < 0) invalid_symbol(i + k, c);
      n = (n << 6) | static_cast<uint32_t>(v);
    }
    out.push_back(static_cast<char>(n >> 16));
    out.push_back(static_cast<char>((n >> 8) & 0xFF));
    out.push_back(static_cast<char>(n & 0xFF));
  }
  // The last, possibly partial or padded, quad.
  size_t morsels = 0, padding = 0, first_padding = 0;
  unsigned char last_symbol = 0;
  uint32_t values[4] = {0, 0, 0, 0};
  for (size_t k = 0; body + k < in.size(); ++k) {
    const auto c = static_cast<unsigned char>(in[body + k]);
    if (c == '=') {
      if (k < 2) invalid_symbol(body + k, c);
      if (padding == 0) first_padding = k;
      ++padding;
      continue;
    }
    if (padding > 0) invalid_symbol(body + first_padding, '=');
    last_symbol = c;
    const int v = base64_value(c);
    if (v < 0) invalid_symbol(body + k, c);
    values[morsels++] = static_cast<uint32_t>(v);
  }
  if (!in.empty() && morsels < 2) throw Base64Error("Invalid input length: " + std::to_string(body + morsels));
  if ((padding + morsels) % 4 != 0) throw Base64Error("Invalid padding");
  const size_t bytes = morsels * 6 / 8;
  const uint32_t n = (values[0] << 26) | (values[1] << 20) | (values[2] << 14) | (values[3] << 8);
  const uint32_t mask = bytes == 0 ? ~0u : (~0u >> (bytes * 8));
  if ((n & mask) != 0) {
    throw Base64Error("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                      std::to_string(body + morsels - 1) + ".");
  }
  for (size_t b = 0; b < bytes; ++b) out.push_back(static_cast<char>((n >> (24 - 8 * b)) & 0xFF));
  return out;
}

// The folder that holds `p`: the path without its last component (trailing separators ignored);
// none for a path that is only a root. A bare name has the empty parent.
std::optional<std::string> parent_of(const std::string& p) {
  size_t end = p.size();
  while (end > 0 && p[end - 1] == '/') --end;
  if (end == 0) return std::nullopt;  // "/" and the like
  const size_t slash = p.rfind('/', end - 1);
  if (slash == std::string::npos) return std::string();
  size_t cut = slash;
  while (cut > 0 && p[cut - 1] == '/') --cut;
  return cut == 0 ? std::string("/") : p.substr(0, cut);
}

}  // namespace

void ask_save_path(AppHandle& app, const FileFilter& filter, std::optional<std::string> initial_name, ReplyFn done) {
  FileDialogRequest request = filtered_request(FileDialogKind::Save, filter);
  request.initial_name = std::move(initial_name);
  run_dialog(app, std::move(request), std::move(done));
}

void ask_open_path(AppHandle& app, const FileFilter& filter, ReplyFn done) {
  run_dialog(app, filtered_request(FileDialogKind::OpenFile, filter), std::move(done));
}

void ask_folder_path(AppHandle& app, ReplyFn done) {
  FileDialogRequest request;
  request.kind = FileDialogKind::Folder;
  run_dialog(app, std::move(request), std::move(done));
}

void write_file_bytes(AppHandle&, const std::string& path, const std::vector<uint8_t>& bytes) {
  write_whole_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void write_file_base64(AppHandle&, const std::string& path, const std::string& base64_data) {
  std::string data;
  try {
    data = decode_base64(base64_data);
  } catch (const Base64Error& e) {
    throw AppError(std::string("Base64 decode error: ") + e.what());
  }
  write_whole_file(path, data);
}

std::vector<uint8_t> read_file_bytes(AppHandle&, const std::string& path) {
  check_path(path);
  // Opening never waits: a FIFO without a writer would hold the worker at the open already.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw AppError(system_error_text(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) throw AppError(system_error_text(errno));
  if (S_ISDIR(st.st_mode)) throw AppError(system_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) throw AppError(kNotRegularFileText);
  if (static_cast<uint64_t>(st.st_size) > kMaxReadFileBytes) throw AppError(kFileTooLargeText);
  std::vector<uint8_t> data;
  data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  // A file that grows while it is read is still held to the cap.
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw AppError(system_error_text(errno));
    }
    if (n == 0) break;
    if (data.size() + static_cast<size_t>(n) > kMaxReadFileBytes) throw AppError(kFileTooLargeText);
    data.insert(data.end(), buf, buf + n);
  }
  return data;
}

void open_folder_in_file_manager(AppHandle& app, const std::string& path_arg) {
  const std::string path = trim_unicode_whitespace(path_arg);
  if (path.empty()) throw AppError(kInvalidPathText);
  check_path(path);
  std::error_code ec;
  std::string target;
  if (fs::is_directory(path, ec)) {
    target = path;
  } else {
    const auto parent = parent_of(path);
    if (!parent) throw AppError("پوشه فایل قابل تشخیص نیست");
    target = *parent;
  }
  // Only a folder is ever handed on: the file manager would open a file with its default program.
  if (target.empty() || !fs::is_directory(target, ec)) throw AppError("پوشه موردنظر پیدا نشد");
  Services* services = app.services();
  if (services == nullptr) throw AppError("باز کردن پوشه ناموفق بود: no file manager is available");
  try {
    services->open_folder(fs::absolute(target));
  } catch (const std::exception& e) {
    throw AppError(std::string("باز کردن پوشه ناموفق بود: ") + e.what());
  }
}

void force_exit(AppHandle&) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace varqesh
