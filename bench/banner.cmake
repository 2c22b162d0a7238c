# A banner pick and its display count: what every member-list request pays for its banner.
varnex_benchmark(banner_bench SOURCES banner_bench.cpp DEPS services_banner host_data)
