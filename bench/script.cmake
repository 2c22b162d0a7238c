# Script-mapped page requests in process, in script modes 3 and 2, beside the minimal page.
if(TARGET varnex_script_maps)
  varnex_benchmark(script_bench SOURCES script_bench.cpp DEPS varnex_loader varnex_script_maps)
endif()
