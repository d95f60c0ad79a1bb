// Test support: a private XDG_DATA_HOME per test, so every test works in an application folder of
// its own, and a fresh book opened through the real opening sequence.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"

namespace varqesh::testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::filesystem::path& root() const { return root_; }
  // The application folder under the temporary data home (not created by this call).
  std::filesystem::path app_dir() const { return root_ / "com.varqesh.app"; }

 private:
  std::filesystem::path root_;
  std::string old_value_;
  bool had_old_ = false;
};

// A test with its own data home and a freshly installed book.
class BookTest : public ::testing::Test {
 protected:
  void SetUp() override;
  Connection& conn() { return *conn_guard_holder(); }
  TempHome home_;
  AppHandle app_;

 private:
  Connection* conn_guard_holder();
};

void write_text_file(const std::filesystem::path& p, const std::string& content);
std::string read_text_file(const std::filesystem::path& p);

}  // namespace varqesh::testing
