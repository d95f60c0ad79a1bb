// The counts that the load, fuzz and kill tests show: printed, and appended to the file named by
// VARQESH_COUNTS_FILE (CTest sets it; scripts/test.sh prints the file after the run), so that a
// passing run still shows how much it tried.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace varqesh::reliability {

inline void report_count(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  if (const char* path = std::getenv("VARQESH_COUNTS_FILE"); path != nullptr && *path != '\0') {
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }
}

}  // namespace varqesh::reliability
