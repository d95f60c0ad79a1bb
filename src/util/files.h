// Writing files in place without ever destroying the old content: the new bytes go to a temporary
// file in the same folder, which is then renamed over the target.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace varqesh {

// The text of an error number: the user's sentence, then in brackets the system's own wording and
// the number: "چنین فایل یا پوشه‌ای وجود ندارد (No such file or directory, os error 2)".
std::string system_error_text(int err);

// The refusal of a write onto, or a read of, something that is no regular file: a FIFO, a socket, a
// device.
inline constexpr const char* kNotRegularFileText =
    "این مسیر به یک فایل معمولی اشاره نمی‌کند";

// The refusal of a write onto a file the user may not write in place (read-only, or someone else's).
inline constexpr const char* kTargetNotWritableText =
    "فایل مقصد فقط‌خواندنی است یا اجازه نوشتن روی آن را ندارید";

// The file a path names: symbolic links are followed to their end, so a dangling link names the
// file it points at. Fails with the system's text after 40 links (a loop).
std::filesystem::path resolve_symlinks(std::filesystem::path path);

// False when `target` exists and the user may not write it in place (read-only, someone else's, on
// a read-only file system): a write through a temporary file and a rename would replace it all the
// same, so every such write asks this first.
bool may_write_in_place(const std::filesystem::path& target);

// Writes `data` to `target` atomically, through a temporary file beside it named
// ".<target's name>.varqesh-tmp-<16 lower-case hex digits>", locked while the write runs. A write cut
// off (a killed process, a lost machine) leaves that file behind; the next write to the same target
// removes such leftovers of its own, and nothing else. A symbolic link is followed (the file it names gets the
// content, the link stays); a target that exists and is no regular file is refused: a folder with
// the system's text, a FIFO, socket or device with kNotRegularFileText; a file the user may not write
// in place with kTargetNotWritableText. Throws AppError with the system's error text on failure; the
// old file, if any, is then unchanged and no temporary file is left behind.
void write_file_atomically(const std::filesystem::path& target, std::string_view data);

// True when `path` is `folder` or lies below it, both taken as they stand (make them canonical first).
bool path_lies_in(const std::filesystem::path& path, const std::filesystem::path& folder);

// Locks a file this process has just created at `path` (flock, exclusive, held as long as `fd` stays
// open) and tells whether the name still leads to it: a cleaner of leftovers may have removed it
// between its creation and the lock, and then the caller makes another one.
bool lock_new_file(int fd, const std::filesystem::path& path);

// Removes what cut-off writes left behind in `folder`: the regular files directly in it whose names
// `is_leftover` accepts and that no running write holds (a writer keeps its temporary file locked
// with lock_new_file from its creation to its rename). Symbolic links, folders and anything else
// stay. Best effort: what cannot be removed stays, and nothing is reported.
void remove_unheld_files(const std::filesystem::path& folder,
                         const std::function<bool(const std::string&)>& is_leftover);

// The whole content of a file. A folder, a missing or unreadable file fails with the system's
// text; a FIFO, socket or device with kNotRegularFileText (reading one could wait for ever).
std::string read_whole_file(const std::filesystem::path& path);

}  // namespace varqesh
