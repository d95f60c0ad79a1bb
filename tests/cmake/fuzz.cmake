# The libFuzzer targets (fuzz/): built by clang in a build of their own, then each run for a bounded
# time. Without clang and its fuzzer runtime they are left out, and the configure step says so.
find_program(VARQESH_CLANGXX clang++)
set(VARQESH_FUZZ_SECONDS 20 CACHE STRING "How long each fuzz target runs under CTest")
set(VARQESH_FUZZ_RUNTIME "")
if(VARQESH_CLANGXX)
  execute_process(COMMAND ${VARQESH_CLANGXX} -print-file-name=libclang_rt.fuzzer-x86_64.a
    OUTPUT_VARIABLE VARQESH_FUZZ_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(VARQESH_FUZZ_RUNTIME AND IS_ABSOLUTE "${VARQESH_FUZZ_RUNTIME}" AND EXISTS "${VARQESH_FUZZ_RUNTIME}")
  set(VARQESH_FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)
  add_test(NAME fuzz_build COMMAND bash ${CMAKE_SOURCE_DIR}/fuzz/run.sh build ${VARQESH_FUZZ_DIR})
  set_tests_properties(fuzz_build PROPERTIES FIXTURES_SETUP fuzz_targets TIMEOUT 900 LABELS fuzz)
  foreach(target args lan_body archive)
    add_test(NAME fuzz_${target}
      COMMAND bash ${CMAKE_SOURCE_DIR}/fuzz/run.sh run ${VARQESH_FUZZ_DIR} ${target} ${VARQESH_FUZZ_SECONDS})
    set_tests_properties(fuzz_${target} PROPERTIES FIXTURES_REQUIRED fuzz_targets TIMEOUT 300 LABELS fuzz
      ENVIRONMENT "VARQESH_COUNTS_FILE=${VARQESH_COUNTS_FILE}")
  endforeach()
else()
  message(STATUS "No clang++ with libFuzzer: the fuzz targets are not built")
endif()
