// The crash report: only async-signal-safe calls inside the handler (write, backtrace_symbols_fd,
// signal, raise), with backtrace called once at install so that its library is loaded then and not
// inside the handler.
#include "util/crash_report.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace varqesh {
namespace {

const char* g_program = "program";

void write_text(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV (a bad memory access)";
    case SIGBUS:
      return "SIGBUS (a bad memory access)";
    case SIGILL:
      return "SIGILL (an illegal instruction)";
    case SIGFPE:
      return "SIGFPE (an arithmetic fault)";
    case SIGABRT:
      return "SIGABRT (aborted)";
    default:
      return "a fault";
  }
}

// Set by the first report: a fault inside the report, or the signal coming back, is not reported again.
volatile sig_atomic_t g_reported = 0;

void on_fault(int sig) {
  if (!g_reported) {
    g_reported = 1;
    write_text("[Crash] ");
    write_text(g_program);
    write_text(" stopped on ");
    write_text(signal_name(sig));
    write_text("; the calls that led there:\n");
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
  }
  // The default action put back for the signal itself, not only for this handler: a library that
  // installed its own handler after this one (the JavaScript engine does) hands faults it does not
  // own on to this one, and would hand the signal raised again back here. Raised again, the signal
  // ends the process as it would have ended without the report (its exit status, a core where they
  // are kept).
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void install_crash_report(const char* program) {
  g_program = program;
  void* frame[1];
  backtrace(frame, 1);
  struct sigaction action {};
  action.sa_handler = on_fault;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(sig, &action, nullptr);
}

}  // namespace varqesh
