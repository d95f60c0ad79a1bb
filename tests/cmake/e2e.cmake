# End-to-end tests under CTest: the page in Debian's chromium against the page host (every
# tests/e2e/*.test.mjs), and the real window under Xvfb (tests/e2e/window/). Their npm packages are
# installed once by a fixture (npm ci, only when the lock file is newer than the installed tree).
# Node and npm build the page too, so they are there (scripts/build.sh checks the version).
if(NOT TARGET varqesh-page-host)
  return()
endif()
find_program(VARQESH_NODE node REQUIRED)
find_program(VARQESH_NPM npm REQUIRED)
find_program(VARQESH_XVFB_RUN xvfb-run)
find_program(VARQESH_CHROMIUM chromium)
set(VARQESH_E2E_DIR ${CMAKE_SOURCE_DIR}/tests/e2e)

add_test(NAME e2e_install
  COMMAND bash -c "[ node_modules/.package-lock.json -nt package-lock.json ] || ${VARQESH_NPM} ci --no-audit --no-fund"
  WORKING_DIRECTORY ${VARQESH_E2E_DIR})
set_tests_properties(e2e_install PROPERTIES FIXTURES_SETUP e2e_packages TIMEOUT 300 LABELS e2e)

# One entry per browser test file (e2e_<file name>), so CTest runs them side by side: each file
# starts its own page host on a free port, with its own data folder and browser profile.
# Each browser entry (and the window's) takes longer than any unit test: given a cost above theirs,
# they start first on a machine that has no timings of an earlier run yet, and the hundreds of short
# tests fill in at the end, so no core waits idle behind the last browser file.
set(VARQESH_E2E_COST 1000)
# The files that take longest start before the others, so that none of them is left to run alone at
# the end.
set(VARQESH_E2E_LONGEST entry contacts settings client_mode)
# A browser file holds several processors' share (chromium's processes, the page host, node), so
# about one browser runs for every two and a half processors, never fewer than two at once: more at
# once slows every file past its waits (measured in bench/README.md).
# The processors this process may use (nproc, as scripts/test.sh counts them for CTest's jobs).
execute_process(COMMAND nproc OUTPUT_VARIABLE VARQESH_CORES OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE nproc_status)
if(NOT nproc_status EQUAL 0 OR NOT VARQESH_CORES MATCHES "^[0-9]+$")
  cmake_host_system_information(RESULT VARQESH_CORES QUERY NUMBER_OF_LOGICAL_CORES)
endif()
math(EXPR VARQESH_E2E_AT_ONCE "${VARQESH_CORES} * 2 / 5")
if(VARQESH_E2E_AT_ONCE LESS 2)
  set(VARQESH_E2E_AT_ONCE 2)
endif()
# scripts/test.sh runs CTest with two more jobs than there are processors.
math(EXPR VARQESH_E2E_PROCESSORS "(${VARQESH_CORES} + 2) / ${VARQESH_E2E_AT_ONCE}")
file(GLOB VARQESH_E2E_BROWSER_TESTS CONFIGURE_DEPENDS ${VARQESH_E2E_DIR}/*.test.mjs)
if(VARQESH_CHROMIUM AND VARQESH_E2E_BROWSER_TESTS)
  foreach(file ${VARQESH_E2E_BROWSER_TESTS})
    get_filename_component(name ${file} NAME)
    string(REGEX REPLACE "\\.test\\.mjs$" "" name ${name})
    add_test(NAME e2e_${name}
      COMMAND ${CMAKE_COMMAND} -E env VARQESH_CHECK_OWNERS=1 VARQESH_PAGE_HOST=$<TARGET_FILE:varqesh-page-host>
        VARQESH_CHROMIUM=${VARQESH_CHROMIUM}
        ${VARQESH_NODE} --test ${file}
      WORKING_DIRECTORY ${VARQESH_E2E_DIR})
    set(cost ${VARQESH_E2E_COST})
    if(name IN_LIST VARQESH_E2E_LONGEST)
      math(EXPR cost "${cost} * 2")
    endif()
    set_tests_properties(e2e_${name} PROPERTIES FIXTURES_REQUIRED e2e_packages LABELS e2e
      TIMEOUT 600 PROCESSORS ${VARQESH_E2E_PROCESSORS} COST ${cost})
  endforeach()
else()
  message(STATUS "No chromium: the browser tests are not run")
endif()

if(TARGET varqesh AND VARQESH_XVFB_RUN)
  add_test(NAME desktop_window
    COMMAND ${CMAKE_COMMAND} -E env VARQESH_CHECK_OWNERS=1 VARQESH_BIN=$<TARGET_FILE:varqesh>
      ${VARQESH_NODE} --test --test-concurrency=1 ${VARQESH_E2E_DIR}/window/window.test.mjs
    WORKING_DIRECTORY ${VARQESH_E2E_DIR})
  math(EXPR cost "${VARQESH_E2E_COST} * 2")
  set_tests_properties(desktop_window PROPERTIES FIXTURES_REQUIRED e2e_packages TIMEOUT 600 LABELS e2e
    PROCESSORS ${VARQESH_E2E_PROCESSORS} COST ${cost})
else()
  message(STATUS "No desktop window or xvfb-run: the window tests are not run")
endif()
