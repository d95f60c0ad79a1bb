// The page's access to the local PC: native file dialogs, writing and reading whole files, showing a
// folder in the system's file manager, and ending the program. These are desktop commands only; the
// LAN channel never serves them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/dispatcher.h"

namespace varqesh {

class AppHandle;

// The one file type a dialog offers: a display name and extensions in lower case without the dot.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// The most bytes read_file_bytes takes in one read: 64 MiB. Its answer is a JSON array of numbers,
// which holds about 16 bytes of memory per byte of the file while it is built and up to four
// characters per byte on its way to the page, so a read at the cap costs about 1 GiB at its peak;
// what the page reads (spreadsheets to import, images to preview) is far smaller.
inline constexpr std::size_t kMaxReadFileBytes = std::size_t{64} << 20;
inline constexpr const char* kFileTooLargeText = "حجم فایل بیش از حد مجاز است";

// The file dialogs. Each shows the system's dialog through the shell's services and returns at once;
// `done` is answered once the dialog closes: with the chosen path as UTF-8 text (each stretch of it
// that is not UTF-8 becomes one U+FFFD), with null when the user cancelled, and with "Dialog
// cancelled" when the dialog could not be shown or the shell offers no dialogs.
//
// A save dialog puts `initial_name` in its file-name box, unchanged.
void ask_save_path(AppHandle& app, const FileFilter& filter, std::optional<std::string> initial_name, ReplyFn done);
void ask_open_path(AppHandle& app, const FileFilter& filter, ReplyFn done);
void ask_folder_path(AppHandle& app, ReplyFn done);

// Writes the bytes as the file's whole content. The bytes go to a temporary file beside it, renamed
// over the target, so a failed write leaves the old content intact; a symbolic link is followed (the
// file it names gets the content, even one not there yet; the link stays), and a replaced file keeps
// its permission bits. A path holding a NUL byte is refused with "مسیر معتبر نیست"; a FIFO, socket or
// device with kNotRegularFileText, and a file the user may not write in place (read-only, someone
// else's) with kTargetNotWritableText (util/files.h). Fails with the system's text otherwise.
void write_file_bytes(AppHandle& app, const std::string& path, const std::vector<uint8_t>& bytes);

// The same with the content as strict standard base64 (canonical "=" padding, zero trailing bits, no
// white space); a text that does not decode fails with "Base64 decode error: " and the offending
// byte's value and offset, and nothing is written.
void write_file_base64(AppHandle& app, const std::string& path, const std::string& base64_data);

// The file's whole content. Refuses a path holding a NUL byte ("مسیر معتبر نیست"), anything that is
// no regular file (kNotRegularFileText; a folder with the system's text), never waiting on a FIFO,
// and a file larger than kMaxReadFileBytes (kFileTooLargeText). Fails with the system's text
// otherwise.
std::vector<uint8_t> read_file_bytes(AppHandle& app, const std::string& path);

// Shows the folder of `path` (the path itself when it is a folder, else the folder holding it) in
// the system's file manager. Refusals: "مسیر معتبر نیست" for a blank path, "پوشه فایل قابل تشخیص
// نیست" for a path that is only a root, "پوشه موردنظر پیدا نشد" when the folder does not exist, and
// "باز کردن پوشه ناموفق بود: " + the system's text when the file manager cannot be started.
void open_folder_in_file_manager(AppHandle& app, const std::string& path);

// Ends the process at once with code 0. Nothing is answered and nothing else runs: no window closes,
// no statement runs, no running command is waited for; SQLite takes up its write-ahead log at the
// next open. It goes by _Exit, not exit: no static destructor and no atexit handler runs, and every
// thread ends with the process in the same instant, so a command still running on a worker or the
// LAN server never meets a table or a book already destroyed (as it would if the statics went while
// it ran); its transaction is simply never committed.
[[noreturn]] void force_exit(AppHandle& app);

}  // namespace varqesh
