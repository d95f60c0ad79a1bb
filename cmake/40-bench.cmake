# Benchmarks of the book at scale: a generator that fills a book through the commands, and the
# benchmark programs. Built only on request (-DVARQESH_BENCH=ON); bench/run.sh does that and runs them.
option(VARQESH_BENCH "Build the benchmark programs under bench/" OFF)
if(VARQESH_BENCH)
  add_executable(varqesh-bench-gen ${CMAKE_SOURCE_DIR}/bench/gen_book.cpp)
  target_link_libraries(varqesh-bench-gen PRIVATE varqesh_core)

  add_executable(varqesh-bench ${CMAKE_SOURCE_DIR}/bench/bench_main.cpp)
  target_link_libraries(varqesh-bench PRIVATE varqesh_core PkgConfig::HTTPLIB)

  # The bare web view the window benchmark measures the program against; only where the window is built.
  if(VARQESH_DESKTOP)
    add_executable(varqesh-bench-bare-view ${CMAKE_SOURCE_DIR}/bench/bare_view.cpp)
    target_link_libraries(varqesh-bench-bare-view PRIVATE PkgConfig::GTK3 PkgConfig::WEBKIT)
  endif()

  add_executable(varqesh-bench-summaries ${CMAKE_SOURCE_DIR}/bench/contact_summaries.cpp)
  target_link_libraries(varqesh-bench-summaries PRIVATE varqesh_core)
endif()
