# Table engine benchmarks beside the raw SQLite API.
varnex_benchmark(data_bench SOURCES data_bench.cpp DEPS host_data)
if(TARGET data_bench)
  pkg_check_modules(SQLITE3_BENCH REQUIRED IMPORTED_TARGET sqlite3)
  target_link_libraries(data_bench PRIVATE PkgConfig::SQLITE3_BENCH)
endif()
