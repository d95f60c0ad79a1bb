// Test support: a temporary data home per test and a freshly installed book.
#include "support/temp_home.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/book.h"

namespace varqesh::testing {

TempHome::TempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "varqesh-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  if (const char* old = std::getenv("XDG_DATA_HOME")) {
    had_old_ = true;
    old_value_ = old;
  }
  setenv("XDG_DATA_HOME", root_.c_str(), 1);
}

TempHome::~TempHome() {
  if (had_old_) {
    setenv("XDG_DATA_HOME", old_value_.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void BookTest::SetUp() { install_database_state(app_); }

Connection* BookTest::conn_guard_holder() {
  // Tests run on one thread and take the connection directly; the lock is not needed for that.
  return &app_.lock_db().conn();
}

void write_text_file(const std::filesystem::path& p, const std::string& content) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
}

std::string read_text_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace varqesh::testing
