# The benchmark's programs (see bench/ and `make bench`): bench_run measures
# one run of a program (wall and CPU time, peak resident memory), bench_floor
# the floor of a full run (what no run can skip, given the run's outputs),
# bench_repeated_floor the floor of a repeated run on a board a full run has
# left, bench_one_row the least program that writes a row to SQLite (beside a
# run on a one-call board), micro_bench the Google Benchmark micro-benchmarks
# of the hot paths.
add_executable(bench_run ${PROJECT_SOURCE_DIR}/bench/bench_run.cc)

add_executable(bench_floor ${PROJECT_SOURCE_DIR}/bench/bench_floor.cc)
target_link_libraries(bench_floor PRIVATE PkgConfig::SQLITE3)

add_executable(bench_one_row ${PROJECT_SOURCE_DIR}/bench/bench_one_row.cc)
target_link_libraries(bench_one_row PRIVATE PkgConfig::SQLITE3)

add_executable(bench_repeated_floor ${PROJECT_SOURCE_DIR}/bench/bench_repeated_floor.cc)
target_link_libraries(bench_repeated_floor PRIVATE PkgConfig::SQLITE3)

find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(micro_bench ${PROJECT_SOURCE_DIR}/bench/micro_bench.cc)
  target_link_libraries(micro_bench PRIVATE tarnwik benchmark::benchmark Threads::Threads)
else()
  message(STATUS "Google Benchmark not found: micro_bench is not built (apt-get install libbenchmark-dev)")
endif()

# The end-to-end test of a generated board runs the generator.
add_dependencies(tarnwik_tests make_bench_board)
