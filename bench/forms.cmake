# Rendering a form model of 40 controls as HTML, and a post-back of it, in process.
varnex_benchmark(forms_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/forms_bench.cpp DEPS forms)
