# Reliability tests append the counts they print (requests sent, writes checked, kills survived) to
# this file; scripts/test.sh shows it at the end.
set(VARQESH_COUNTS_FILE ${CMAKE_BINARY_DIR}/reliability-counts.txt)

# The book killed mid-write: a program that is both the test and, with --child, the recording child.
add_executable(varqesh_durability_test ${CMAKE_CURRENT_SOURCE_DIR}/durability/durability_test.cpp)
target_link_libraries(varqesh_durability_test PRIVATE varqesh_core GTest::gtest)
add_test(NAME Durability.KilledWhileRecording COMMAND varqesh_durability_test)
set_tests_properties(Durability.KilledWhileRecording PROPERTIES TIMEOUT 60)
