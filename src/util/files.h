// Writing files in place without ever destroying the old content: the new bytes go to a temporary
// file in the same folder, which is then renamed over the target.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace varqesh {

// The system's text for an error number, the way the standard library words it, with the number in
// parentheses: "No such file or directory (os error 2)".
std::string system_error_text(int err);

// Writes `data` to `target` atomically. Throws AppError with the system's error text on failure;
// the old file, if any, is then unchanged and no temporary file is left behind.
void write_file_atomically(const std::filesystem::path& target, std::string_view data);

}  // namespace varqesh
