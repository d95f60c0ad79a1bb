// A shared library opened at its first use instead of at the program's start. libcurl (for the
// outside services) and libmicrohttpd (for the LAN server) bring TLS, Kerberos, LDAP and SSH
// libraries with them, whose loading and initialisers cost every start about ten milliseconds
// before the window can be made, though most starts never call a service or serve the LAN.
//
// A user lists the functions it calls in a table of pointers and fills it once, in a function's
// static:
//
//   LazyLibrary lib("libcurl.so.4");
//   api.ok = lib.find(api.easy_init, "curl_easy_init") && ...;
//   api.error = lib.error();
//
// The library is never closed: the pointers stay good until the process ends.
#pragma once

#include <string>

namespace varqesh {

class LazyLibrary {
 public:
  explicit LazyLibrary(const char* soname);

  // Why the library could not be opened, or which function it lacks; empty while all is well.
  const std::string& error() const { return error_; }

  // Sets `slot` to the library's function `name`; false when the library or the function is missing.
  template <typename F>
  bool find(F*& slot, const char* name) {
    slot = reinterpret_cast<F*>(symbol(name));
    return slot != nullptr;
  }

 private:
  void* symbol(const char* name);

  std::string soname_;
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace varqesh
