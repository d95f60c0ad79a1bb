// Test support: running a piece of a test as a user who may not write what they do not own, also
// when the tests run as root (who may write anything).
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "support/temp_home.h"

namespace varqesh::testing {

// Runs `body` in a child process, as the user "nobody" (65534) when the test runs as root, and gives
// the text it answered, or a line saying how the child ended otherwise. The child calls the bodies
// directly: no worker pool or other thread of the test's own survives into it.
inline std::string text_of_unprivileged_run(const std::filesystem::path& scratch,
                                            const std::function<std::string()>& body) {
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    std::string answer;
    try {
      answer = body();
    } catch (const std::exception& e) {
      answer = std::string("threw: ") + e.what();
    }
    write_text_file(scratch, answer);
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "the child ended with status " + std::to_string(status);
  }
  return read_text_file(scratch);
}

}  // namespace varqesh::testing
