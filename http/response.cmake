# Responses, header builders, form writers and data widgets.
varnex_library(http_response
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/response.cpp
    ${CMAKE_CURRENT_LIST_DIR}/response_pages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/response_hooks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/response_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/response_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/response_string_no_buffer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/response_string.cpp
    ${CMAKE_CURRENT_LIST_DIR}/response_classes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_header.cpp
    ${CMAKE_CURRENT_LIST_DIR}/html_header.cpp
    ${CMAKE_CURRENT_LIST_DIR}/form_writers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/select_list.cpp
    ${CMAKE_CURRENT_LIST_DIR}/form_widgets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/request_context.cpp
    ${CMAKE_CURRENT_LIST_DIR}/asp_response.cpp
  DEPS http_request host_sys host_core)

varnex_test(http_response_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/response_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/response_variants_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_header_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/html_header_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/form_writers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/form_widgets_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/asp_response_test.cpp
  DEPS http_response)
