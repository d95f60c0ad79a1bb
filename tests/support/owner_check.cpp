// Test support: every test program that links this file checks, for every command its tests run,
// that each write falls on a table the command's area may write (db/owner_check.h). The switch is
// set in the program's own environment before any book is opened, so it reaches every test however
// the program is started, and the programs and page hosts the tests start inherit it. A refused
// write fails its command; one that a caller swallowed still fails the run here, named with the test
// that made it.
#include "db/owner_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The refusals of the tests so far, each after the name of its test.
std::vector<std::string>& refusals_seen() {
  static std::vector<std::string> seen;
  return seen;
}

class RefusalsOfEachTest : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& test) override {
    for (const std::string& text : varqesh::refused_writes())
      refusals_seen().push_back(std::string(test.test_suite_name()) + "." + test.name() + ": " + text);
    varqesh::clear_refused_writes();
  }
};

class NoRefusedWrites : public ::testing::Environment {
  void TearDown() override {
    for (const std::string& text : refusals_seen()) ADD_FAILURE() << "a write refused by the table owners: " << text;
  }
};

const bool owner_check_switched_on = [] {
  setenv(varqesh::kCheckOwnersVariable, "1", 1);
  ::testing::UnitTest::GetInstance()->listeners().Append(new RefusalsOfEachTest);
  ::testing::AddGlobalTestEnvironment(new NoRefusedWrites);
  return true;
}();

}  // namespace
