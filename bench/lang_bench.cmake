# Host language benchmarks; the Lua and Python versions of the programs run in the same binary.
varnex_benchmark(lang_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lang_bench.cpp
  DEPS host_lang)
if(TARGET lang_bench)
  target_compile_definitions(lang_bench PRIVATE LANG_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}")
endif()
