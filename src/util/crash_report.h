// A report on standard error when the program stops on a fault (a bad memory access, an abort, an
// illegal instruction, a division by zero): which signal it was and the calls that led there, so
// that the log of a crash that could not be reproduced says where it happened. The program still
// ends as it would have, by the same signal, after the report.
#pragma once

namespace varqesh {

// Installs the report for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT; `program` names the program in
// its first line and must outlive the process (a string literal).
void install_crash_report(const char* program);

}  // namespace varqesh
