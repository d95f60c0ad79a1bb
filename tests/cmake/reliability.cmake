# Reliability under load, faults and bad input: the LAN server fuzzed with malformed requests, the
# desktop dispatcher and LAN clients at once, and backups, restores and recording on a full disk.
# One program of its own, so that each test gets the time it needs; every test is bounded.
file(GLOB VARQESH_RELIABILITY_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/reliability/*_test.cpp)
if(VARQESH_RELIABILITY_SOURCES)
  add_executable(varqesh_reliability_tests ${VARQESH_RELIABILITY_SOURCES}
    ${CMAKE_CURRENT_SOURCE_DIR}/support/temp_home.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/users.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/ledger_invariant.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/strict_inputs.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/owner_check.cpp)
  varqesh_test_program(varqesh_reliability_tests)
  target_include_directories(varqesh_reliability_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(varqesh_reliability_tests PRIVATE varqesh_core PkgConfig::HTTPLIB GTest::gtest GTest::gtest_main)
  gtest_discover_tests(varqesh_reliability_tests TEST_PREFIX "Reliability." DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES TIMEOUT 180 LABELS load ENVIRONMENT "VARQESH_COUNTS_FILE=${VARQESH_COUNTS_FILE}")
endif()
