// The statuses of the imprest periods as their status column stores them. A period is open from its
// creation until it is settled, and open again once reopened; only an open period is settled and a
// settled one is never edited. Books already written hold these texts, so they never change.
#pragma once

#include <array>
#include <string_view>

namespace varqesh {

inline constexpr const char* kImprestPeriodOpen = "open";
inline constexpr const char* kImprestPeriodSettled = "settled";

inline constexpr std::array<std::string_view, 2> kImprestPeriodStatuses{kImprestPeriodOpen, kImprestPeriodSettled};

}  // namespace varqesh
