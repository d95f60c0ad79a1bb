// The unknown-keys switch of input records (records/reader.h), which every test program turns on
// (support/strict_inputs.cpp): a test of the shipped program's own reading turns it off for a while.
#pragma once

#include "records/reader.h"

namespace varqesh::testing {

// Sets the switch while alive and puts back what it was.
class UnknownKeysSwitch {
 public:
  explicit UnknownKeysSwitch(bool on) : before_(set_strict_inputs(on)) {}
  ~UnknownKeysSwitch() { set_strict_inputs(before_); }
  UnknownKeysSwitch(const UnknownKeysSwitch&) = delete;
  UnknownKeysSwitch& operator=(const UnknownKeysSwitch&) = delete;

 private:
  bool before_;
};

}  // namespace varqesh::testing
