# Writes a CTest script with one test for each suite of a GoogleTest program: the program run with
# `--gtest_filter=<suite>.*`, named `<suite>.*`. A test program's start costs about as much CPU as
# one of its short tests, so one process a suite, where CTest's own discovery starts one a test,
# halves the CPU time of the unit tests.
#   cmake -DTEST_EXE=<program> -DOUTPUT=<file.cmake> -DWORKING_DIR=<dir> -DTIMEOUT=<s> -DLABELS=<l>
#     -P gtest_suites.cmake
foreach(argument TEST_EXE OUTPUT WORKING_DIR TIMEOUT LABELS)
  if(NOT DEFINED ${argument})
    message(FATAL_ERROR "gtest_suites.cmake: -D${argument}=... is missing")
  endif()
endforeach()
execute_process(COMMAND "${TEST_EXE}" --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE status
  TIMEOUT 60 WORKING_DIRECTORY "${WORKING_DIR}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXE} --gtest_list_tests failed (${status}):\n${listing}")
endif()
# A suite's line is its name and a dot at the line's start (a typed suite's may go on with a
# comment); its tests follow, indented.
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script "add_test([=[${suite}.*]=] [=[${TEST_EXE}]=] [=[--gtest_filter=${suite}.*]=])\n"
      "set_tests_properties([=[${suite}.*]=] PROPERTIES TIMEOUT ${TIMEOUT} LABELS ${LABELS}"
      " WORKING_DIRECTORY [=[${WORKING_DIR}]=])\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXE} listed no test suite:\n${listing}")
endif()
file(WRITE "${OUTPUT}" "${script}")
