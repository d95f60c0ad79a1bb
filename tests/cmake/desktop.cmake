# The window-independent shell pieces are tested in the main test program.
target_link_libraries(varqesh_tests PRIVATE varqesh_shell_core PkgConfig::BROTLIENC)

# The page packed from the page build, in a program of its own: only where there is a page build.
if(TARGET varqesh_page_data)
  file(GLOB VARQESH_PAGE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/page/*_test.cpp)
  add_executable(varqesh_page_tests ${VARQESH_PAGE_TEST_SOURCES})
  varqesh_test_program(varqesh_page_tests)
  target_link_libraries(varqesh_page_tests PRIVATE varqesh_core varqesh_page_data GTest::gtest GTest::gtest_main)
  gtest_discover_tests(varqesh_page_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES TIMEOUT 120 LABELS page)
endif()
