# Session validation plus save in a large session table, beside raw SQLite, and on PostgreSQL.
if(TARGET varnex_process)
  varnex_benchmark(process_bench SOURCES process_bench.cpp DEPS varnex_process)
  if(TARGET process_bench)
    pkg_check_modules(SQLITE3_PROCESS_BENCH REQUIRED IMPORTED_TARGET sqlite3)
    target_link_libraries(process_bench PRIVATE PkgConfig::SQLITE3_PROCESS_BENCH)
  endif()
endif()
