add_executable(varqesh-cli ${CMAKE_SOURCE_DIR}/src/main/cli_main.cpp)
target_link_libraries(varqesh-cli PRIVATE varqesh_core)
