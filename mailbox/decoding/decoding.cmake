# Header decoding and charsets (portable). The sorted CRC-32 key table of the charset names
# is generated from charsets.txt, with the plain name list the table test reads.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# Generated under the build tree's own mailbox/decoding, so they are included by folder too.
set(charset_table ${PROJECT_BINARY_DIR}/mailbox/decoding/charset_table.inc)
set(charset_names ${PROJECT_BINARY_DIR}/mailbox/decoding/charset_names.inc)
add_custom_command(
  OUTPUT ${charset_table} ${charset_names}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/gen-charsets
          ${CMAKE_CURRENT_LIST_DIR}/charsets.txt ${charset_table} ${charset_names}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/gen-charsets ${CMAKE_CURRENT_LIST_DIR}/charsets.txt
  COMMENT "Generating the charset table")

add_library(nurvo_header STATIC
  ${CMAKE_CURRENT_LIST_DIR}/header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/charset.cpp
  ${charset_table})
target_include_directories(nurvo_header PRIVATE ${PROJECT_BINARY_DIR})
target_link_libraries(nurvo_header PUBLIC nurvo_text)
if(WIN32)
  target_sources(nurvo_header PRIVATE ${CMAKE_CURRENT_LIST_DIR}/charset_win32.cpp)
else()
  target_sources(nurvo_header PRIVATE ${CMAKE_CURRENT_LIST_DIR}/charset_native.cpp)
endif()

if(NOT NURVO_FUZZ AND NOT NURVO_TSAN)
  nurvo_test(charset_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/charset_test.cpp ${charset_names}
             LIBS nurvo_header)
  target_include_directories(charset_test PRIVATE ${PROJECT_BINARY_DIR})
  nurvo_test(header_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/header_test.cpp LIBS nurvo_header)
  if(WIN32)
    nurvo_test(conversion_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/conversion_test.cpp
               LIBS nurvo_header)
  endif()
endif()

foreach(target parse decode sender date)
  nurvo_fuzz(header_${target} SOURCES ${PROJECT_SOURCE_DIR}/fuzz/header_${target}.cpp
             LIBS nurvo_header)
endforeach()

# Reported by `make bench`, not a test.
if(NOT WIN32 AND NOT NURVO_FUZZ)
  find_package(benchmark REQUIRED)
  add_executable(bench_header ${CMAKE_CURRENT_LIST_DIR}/header_bench.cpp)
  target_link_libraries(bench_header PRIVATE nurvo_header benchmark::benchmark)
endif()
