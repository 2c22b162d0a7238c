# The server spine: the request cycle in process, and message parsing.
varnex_benchmark(spine_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/spine_bench.cpp
  DEPS connector server_core http_request)
