#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>

#include "util/crash_report.h"

namespace {

// A fault in a child process: the report names the program and the signal, and the process still
// ends by that signal, as it would without the report.
TEST(CrashReport, AFaultIsReportedAndStillEndsTheProcessByItsSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int signal;
    const char* report;
  };
  for (const Case& c :
       {Case{SIGSEGV, "\\[Crash\\] tester stopped on SIGSEGV \\(a bad memory access\\); the calls that led there:"},
        Case{SIGABRT, "\\[Crash\\] tester stopped on SIGABRT \\(aborted\\); the calls that led there:"}}) {
    EXPECT_EXIT(
        {
          varqesh::install_crash_report("tester");
          if (c.signal == SIGABRT) std::abort();
          std::raise(c.signal);
        },
        testing::KilledBySignal(c.signal), c.report);
  }
}

// A handler installed after the report that hands on what it does not own to the one before it, as
// the JavaScript engine's does.
struct sigaction g_before {};

void handing_on(int sig) { g_before.sa_handler(sig); }

// What a child that runs `body` writes on standard error, and how it ended.
std::pair<std::string, int> in_child(void (*body)()) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {"", -1};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[0]);
    body();
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {out, status};
}

TEST(CrashReport, AHandlerInstalledAfterItThatHandsFaultsOnGetsOneReportAndTheSameEnd) {
  const auto [report, status] = in_child([] {
    varqesh::install_crash_report("tester");
    struct sigaction later {};
    later.sa_handler = handing_on;
    sigemptyset(&later.sa_mask);
    later.sa_flags = SA_NODEFER;
    sigaction(SIGSEGV, &later, &g_before);
    std::raise(SIGSEGV);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << report;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_EQ(report.find("[Crash] tester stopped on SIGSEGV"), 0u) << report;
  EXPECT_EQ(report.find("[Crash]", 1), std::string::npos) << report;
}

}  // namespace
