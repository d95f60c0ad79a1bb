// Large buffers written once, backed by huge pages where the kernel offers them.
#pragma once

#include <cstddef>

namespace varqesh {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes) with huge pages (Linux's
// transparent huge pages, which a desktop leaves to the program's own asking): a buffer of many
// megabytes that is written once, such as a long answer's text, then takes one page fault for each
// 2 MiB instead of each 4 KiB. Below 4 MiB, or where the kernel refuses, nothing changes; the memory
// reads and frees as before either way.
void advise_huge_pages(const void* data, std::size_t bytes);

}  // namespace varqesh
