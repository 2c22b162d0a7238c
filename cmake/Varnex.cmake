# Helpers shared by every folder's CMakeLists.txt.

# varnex_library(NAME SOURCES ... DEPS ...): a static library whose headers are included
# from the source root ("host/core/value.h").
function(varnex_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# varnex_test(NAME SOURCES ... DEPS ...): a GoogleTest binary registered with CTest.
function(varnex_test name)
  if(NOT VARNEX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "VARNEX_SOURCE_DIR=${PROJECT_SOURCE_DIR};VARNEX_REGISTRY=${PROJECT_BINARY_DIR}/test-registry.ini")
endfunction()

# varnex_benchmark(NAME SOURCES ... DEPS ...): a Google Benchmark binary (not run by CTest).
function(varnex_benchmark name)
  if(NOT VARNEX_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
endfunction()

# varnex_fuzz_target(NAME SOURCES ... DEPS ... SEEDS dir [LSAN_SUPPRESSIONS file]): a libFuzzer
# binary (only with VARNEX_FUZZ and a compiler that has -fsanitize=fuzzer) and its CTest run of
# 30 seconds from a fixed seed. New inputs go to a folder in the build tree; SEEDS is only read.
function(varnex_fuzz_target name)
  if(NOT VARNEX_FUZZ)
    return()
  endif()
  if(NOT DEFINED CACHE{VARNEX_HAVE_LIBFUZZER})
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
    check_cxx_source_compiles(
      "#include <cstdint>\n#include <cstddef>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }"
      VARNEX_HAVE_LIBFUZZER)
  endif()
  if(NOT VARNEX_HAVE_LIBFUZZER)
    message(WARNING "VARNEX_FUZZ is on but the compiler has no -fsanitize=fuzzer; ${name} is not built")
    return()
  endif()
  cmake_parse_arguments(ARG "" "SEEDS;LSAN_SUPPRESSIONS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name}_30s
    COMMAND ${name} -seed=1 -max_total_time=30 -rss_limit_mb=2048 -timeout=10 ${work} ${ARG_SEEDS})
  if(ARG_LSAN_SUPPRESSIONS)
    set_tests_properties(${name}_30s PROPERTIES ENVIRONMENT "LSAN_OPTIONS=suppressions=${ARG_LSAN_SUPPRESSIONS}")
  endif()
endfunction()
