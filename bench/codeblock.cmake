# Code blocks: a counted loop with a text block per pass, run by the code block object beside
# the same code run directly by the host interpreter.
varnex_benchmark(codeblock_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/codeblock_bench.cpp
  DEPS varnex_script_language)
