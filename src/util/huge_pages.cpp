// Huge pages for large buffers written once (see huge_pages.h).
#include "util/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace varqesh {

void advise_huge_pages(const void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (data == nullptr || bytes < 2 * kHugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
  if (end <= first) return;
  // Only a hint: a kernel without transparent huge pages refuses it, and the buffer works as it is.
  madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace varqesh
