# The window-independent part of the shell (page requests, page permissions, injected scripts, setup
# routine), which the window, the test page host and the unit tests share; it needs no page build.
# Then the embedded page: every file of ui/dist (the page build, which scripts/build.sh makes first)
# packed into the program as Brotli streams, a target of its own that only the program, the test page
# host and the tests of the packed page link. Without a page build those are left out and the core and
# its unit tests still configure and build.
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)

# The page script (src/desktop/page_scripts.h) is a file of the page's tree, which the page's type
# check reads, built into the program as a C++ string constant; it needs no page build.
set(VARQESH_PAGE_SCRIPT ${CMAKE_SOURCE_DIR}/ui/shell/pageScript.js)
set(VARQESH_PAGE_SCRIPT_SOURCE ${CMAKE_BINARY_DIR}/generated/page_script_text.cpp)
add_custom_command(
  OUTPUT ${VARQESH_PAGE_SCRIPT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${VARQESH_PAGE_SCRIPT} -DOUTPUT=${VARQESH_PAGE_SCRIPT_SOURCE}
    -DNAMESPACE=varqesh::desktop -DNAME=kPageScriptText -P ${CMAKE_SOURCE_DIR}/cmake/tools/embed_text.cmake
  DEPENDS ${VARQESH_PAGE_SCRIPT} ${CMAKE_SOURCE_DIR}/cmake/tools/embed_text.cmake
  COMMENT "Embedding the page script"
  VERBATIM)

# The page's request handler and cache and the window-independent shell; no GTK here.
add_library(varqesh_shell_core STATIC
  ${CMAKE_SOURCE_DIR}/src/desktop/page_files.cpp
  ${CMAKE_SOURCE_DIR}/src/desktop/permissions.cpp
  ${CMAKE_SOURCE_DIR}/src/desktop/page_scripts.cpp
  ${VARQESH_PAGE_SCRIPT_SOURCE}
  ${CMAKE_SOURCE_DIR}/src/desktop/plugin_commands.cpp
  ${CMAKE_SOURCE_DIR}/src/main/setup.cpp)
target_include_directories(varqesh_shell_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(varqesh_shell_core PUBLIC PkgConfig::SQLITE3 nlohmann_json::nlohmann_json
  PkgConfig::BROTLIDEC Threads::Threads)

set(VARQESH_PAGE_ROOT ${CMAKE_SOURCE_DIR}/ui/dist CACHE PATH "The page build the program embeds")
if(NOT EXISTS ${VARQESH_PAGE_ROOT}/index.html)
  message(WARNING "No page build in ${VARQESH_PAGE_ROOT}: the program, the test page host and the tests "
    "that need them (window, browser, packed page) are left out; the core and its unit tests build. "
    "bash scripts/build.sh builds the page first (it needs Node.js 20 or newer).")
  set(VARQESH_DESKTOP OFF)
  return()
endif()

add_executable(varqesh-embed-page ${CMAKE_SOURCE_DIR}/src/desktop/embed_tool.cpp)
target_link_libraries(varqesh-embed-page PRIVATE PkgConfig::BROTLIENC)

file(GLOB_RECURSE VARQESH_PAGE_FILES CONFIGURE_DEPENDS ${VARQESH_PAGE_ROOT}/*)

set(VARQESH_PAGE_SOURCE ${CMAKE_BINARY_DIR}/generated/page_files_data.cpp)
add_custom_command(
  OUTPUT ${VARQESH_PAGE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND varqesh-embed-page ${VARQESH_PAGE_SOURCE} ${VARQESH_PAGE_ROOT}
  DEPENDS varqesh-embed-page ${VARQESH_PAGE_FILES}
  COMMENT "Packing the page files"
  VERBATIM)

# The packed table and the program's cache of it.
add_library(varqesh_page_data STATIC ${VARQESH_PAGE_SOURCE} ${CMAKE_SOURCE_DIR}/src/desktop/embedded_page.cpp)
target_link_libraries(varqesh_page_data PUBLIC varqesh_shell_core)

# The test-only page host: the same page and back end over plain HTTP on 127.0.0.1, for the
# browser tests and the benchmarks, which measure the page channel through it. Never installed.
if(VARQESH_TESTS OR VARQESH_BENCH)
  add_executable(varqesh-page-host ${CMAKE_SOURCE_DIR}/src/main/page_host_main.cpp)
  target_link_libraries(varqesh-page-host PRIVATE varqesh_core varqesh_shell_core varqesh_page_data
    PkgConfig::HTTPLIB)
endif()
