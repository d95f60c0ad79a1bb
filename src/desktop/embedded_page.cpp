// The program's own page: the cache of the table packed from the page build, and its warm-up. Kept out
// of page_files.cpp so that the request handler and the cache build (and are tested) without a page
// build; this file is linked with the packed table itself (varqesh_page_data).
#include <iostream>
#include <system_error>
#include <thread>

#include "desktop/page_files.h"

namespace varqesh::desktop {

PageFileCache& embedded_page_cache() {
  static PageFileCache* const cache = new PageFileCache(embedded_page_files());
  return *cache;
}

void start_embedded_page_warm_up() {
  try {
    std::thread([] { embedded_page_cache().warm_up_first_screen(); }).detach();
  } catch (const std::system_error& e) {
    std::cerr << "[Shell] the page's first files are not unpacked ahead: " << e.what() << std::endl;
  }
}

}  // namespace varqesh::desktop
