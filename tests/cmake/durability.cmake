# Reliability tests append the counts they print (requests sent, writes checked, kills survived) to
# this file; scripts/test.sh shows it at the end.
set(VARQESH_COUNTS_FILE ${CMAKE_BINARY_DIR}/reliability-counts.txt)

# The book killed mid-write: a program that is both the test and, with --child or --mixed-child, the
# child that changes the book.
add_executable(varqesh_durability_test ${CMAKE_CURRENT_SOURCE_DIR}/durability/durability_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/strict_inputs.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/owner_check.cpp)
varqesh_test_program(varqesh_durability_test)
target_include_directories(varqesh_durability_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(varqesh_durability_test PRIVATE varqesh_core GTest::gtest)
add_test(NAME Durability.KilledWhileRecording COMMAND varqesh_durability_test
  --gtest_filter=Durability.KilledWhileRecordingPaidExpensesLosesNothingAnswered)
add_test(NAME Durability.KilledWhileChanging COMMAND varqesh_durability_test
  --gtest_filter=Durability.KilledWhileEditingDeletingTransferringAndPayingKeepsEveryAnsweredChange)
set_tests_properties(Durability.KilledWhileRecording PROPERTIES TIMEOUT 60 LABELS load
  ENVIRONMENT "VARQESH_COUNTS_FILE=${VARQESH_COUNTS_FILE}")
set_tests_properties(Durability.KilledWhileChanging PROPERTIES TIMEOUT 90 LABELS load
  ENVIRONMENT "VARQESH_COUNTS_FILE=${VARQESH_COUNTS_FILE}")
