// The clock and the figures every benchmark program reports: milliseconds since a start, and the
// median of a run's rounds.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace varqesh::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace varqesh::bench
