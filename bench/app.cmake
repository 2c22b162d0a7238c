# RostaviaApp's member list request in process, beside the minimal page of the same server.
if(TARGET rostavia_app AND VARNEX_BENCH)
  varnex_benchmark(app_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_bench.cpp DEPS rostavia_app)
  # The application's pages, as the rostavia program has them beside it.
  target_compile_definitions(app_bench PRIVATE
    APP_BENCH_RESOURCES="${PROJECT_BINARY_DIR}/programs/resources")
  add_dependencies(app_bench rostavia_resources)
endif()
