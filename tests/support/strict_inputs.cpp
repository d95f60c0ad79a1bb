// Every test program that links this file runs its commands with input records that refuse unknown
// keys (records/reader.h): a key the page or a LAN client sends that no field table reads fails the
// command instead of being dropped. Set before main, in the environment too, so that the processes a
// test starts (a child of the durability test, say) read their inputs the same way.
#include <cstdlib>

#include "records/reader.h"

namespace {

[[maybe_unused]] const bool strict_inputs_for_tests = [] {
  ::setenv("VARQESH_STRICT_INPUTS", "1", 1);
  varqesh::set_strict_inputs(true);
  return true;
}();

}  // namespace
