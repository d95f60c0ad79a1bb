# Benchmarks of the book at scale: a generator that fills a book through the commands, and the
# benchmark program. Built only on request (-DVARQESH_BENCH=ON); bench/run.sh does that and runs them.
option(VARQESH_BENCH "Build the benchmark programs under bench/" OFF)
if(VARQESH_BENCH)
  add_executable(varqesh-bench-gen ${CMAKE_SOURCE_DIR}/bench/gen_book.cpp)
  target_link_libraries(varqesh-bench-gen PRIVATE varqesh_core)

  pkg_check_modules(BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_executable(varqesh-bench ${CMAKE_SOURCE_DIR}/bench/bench_main.cpp)
  target_link_libraries(varqesh-bench PRIVATE varqesh_core PkgConfig::BENCH_HTTPLIB)
endif()
