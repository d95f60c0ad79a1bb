// Libraries opened at their first use: a library or a function that is not there is told apart
// and named, and the ones the program opens this way are found under the names it opens them by.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/lazy_library.h"

namespace varqesh {
namespace {

TEST(LazyLibrary, FindsFunctionsAndNamesWhatIsMissing) {
  LazyLibrary libc("libc.so.6");
  decltype(&std::strlen) length = nullptr;
  ASSERT_TRUE(libc.find(length, "strlen"));
  EXPECT_EQ(length("toman"), 5u);
  EXPECT_TRUE(libc.error().empty());

  void (*none)() = nullptr;
  EXPECT_FALSE(libc.find(none, "varqesh_no_such_function"));
  EXPECT_EQ(none, nullptr);
  EXPECT_NE(libc.error().find("varqesh_no_such_function"), std::string::npos);

  LazyLibrary gone("libvarqesh-no-such-library.so.1");
  EXPECT_FALSE(gone.find(length, "strlen"));
  EXPECT_NE(gone.error().find("libvarqesh-no-such-library.so.1"), std::string::npos);
}

// The file names the outside-service client and the LAN server open: a wrong one would show only
// when a user first sends an SMS or turns the server on.
TEST(LazyLibrary, OpensTheHttpLibrariesTheProgramUses) {
  struct Opened {
    const char* soname;
    const char* function;
  };
  for (const Opened& o :
       {Opened{"libcurl.so.4", "curl_easy_init"}, Opened{"libmicrohttpd.so.12", "MHD_start_daemon"}}) {
    LazyLibrary lib(o.soname);
    void (*any)() = nullptr;
    EXPECT_TRUE(lib.find(any, o.function)) << lib.error();
  }
}

}  // namespace
}  // namespace varqesh
