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
