#include "util/lazy_library.h"

#include <dlfcn.h>

namespace varqesh {

LazyLibrary::LazyLibrary(const char* soname) : soname_(soname) {
  // RTLD_LOCAL: the library's names are reached through find() alone, never bound to other code.
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = why ? why : soname_ + ": cannot be opened";
  }
}

void* LazyLibrary::symbol(const char* name) {
  if (!handle_) return nullptr;
  void* found = dlsym(handle_, name);
  if (!found && error_.empty()) error_ = soname_ + ": no function " + name;
  return found;
}

}  // namespace varqesh
