# The window-independent shell pieces are tested in the main test program.
target_link_libraries(varqesh_tests PRIVATE varqesh_shell_core varqesh_page_data PkgConfig::BROTLIENC)
