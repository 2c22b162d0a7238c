varnex_benchmark(chart_bench SOURCES chart_bench.cpp DEPS host_chart host_sys)
