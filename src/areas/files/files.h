// The page's access to the local PC: native file dialogs, writing and reading whole files, showing a
// folder in the system's file manager, and ending the program. These are desktop commands only; the
// LAN channel never serves them.
#pragma once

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
// over the target, so a failed write leaves the old content intact; a symbolic link is followed (its
// target is replaced, not the link), and a replaced file keeps its permission bits. Fails with the
// system's text.
void write_file_bytes(AppHandle& app, const std::string& path, const std::vector<uint8_t>& bytes);

// The same with the content as strict standard base64 (canonical "=" padding, zero trailing bits, no
// white space); a text that does not decode fails with "Base64 decode error: " and the offending
// byte's value and offset, and nothing is written.
void write_file_base64(AppHandle& app, const std::string& path, const std::string& base64_data);

// The file's whole content. Fails with the system's text.
std::vector<uint8_t> read_file_bytes(AppHandle& app, const std::string& path);

// Shows the folder of `path` (the path itself when it is a folder, else the folder holding it) in
// the system's file manager. Refusals: "مسیر معتبر نیست" for a blank path, "پوشه فایل قابل تشخیص
// نیست" for a path that is only a root, "پوشه موردنظر پیدا نشد" when the folder does not exist, and
// "باز کردن پوشه ناموفق بود: " + the system's text when the file manager cannot be started.
void open_folder_in_file_manager(AppHandle& app, const std::string& path);

// Ends the process at once with code 0. Nothing is answered and nothing else runs: no window closes,
// no statement runs, no running command is waited for; SQLite takes up its write-ahead log at the
// next open.
[[noreturn]] void force_exit(AppHandle& app);

}  // namespace varqesh
