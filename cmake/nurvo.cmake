# Helpers shared by every directory's CMakeLists.txt.
#
#   nurvo_test(NAME SOURCES a.cpp ... LIBS lib ... [RESOURCES] [TSAN] [LABELS l ...] [ENV K=V ...])
#     A GoogleTest executable and one ctest test. In the win tree it runs under Wine
#     through scripts/wine-run; RESOURCES links the program's resources (strings, menus,
#     dialogs, icons) into it. A single test that runs for half of TIMEOUT (default 300 s)
#     is ended by the watchdog of tests/gtest_main.cpp, which names it. The ThreadSanitizer tree builds only the TSAN tests (its
#     target tsan_tests).
#   nurvo_dovecot(NAME DIR USER:PASSWORD[:FOLDERS] ...)
#     The ctest fixture NAME: a private Dovecot in DIR (scripts/dovecot-fixture), started by
#     the test NAME_up and stopped by NAME_down.
#   nurvo_mailserver(NAME SERVER DIR USER:PASSWORD ...)
#     The ctest fixture NAME: a private IMAP and POP3 server SERVER (courier or cyrus) in DIR,
#     run from its unpacked packages (scripts/SERVER-fixture, the packages cached in the
#     build tree's packages/), started by NAME_up and stopped by NAME_down.
#   nurvo_trust(NAME CA WINE_DIR REQUIRES fixture ... [ENV K=V ...])
#     The ctest fixture NAME: the certificate authority CA trusted in the Wine session
#     WINE_DIR, once the required fixtures are set up.
#   nurvo_fuzz(NAME SOURCES a.cpp ... LIBS lib ...)
#     A libFuzzer target in the fuzz tree (where every library is built with coverage for
#     the fuzzer); in the native tree the same source is linked
#     with fuzz/replay.cpp and replays fuzz/corpus/NAME as a test.

function(nurvo_test name)
  # The fuzz tree builds the libFuzzer targets and nothing else.
  if(NURVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(T "RESOURCES;TSAN" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NURVO_TSAN AND NOT T_TSAN)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} nurvo_gtest_main)
  if(T_RESOURCES AND WIN32)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:nurvo_resources>)
  endif()
  if(WIN32)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:${name}>)
    set(env NURVO_WINE_DIR=${NURVO_WINE_DIR} ${T_ENV})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(env ${T_ENV})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # The watchdog of tests/gtest_main.cpp names a test that hangs, with the stacks, long
  # before ctest kills the program without a word.
  math(EXPR limit "${T_TIMEOUT} / 2")
  list(APPEND env NURVO_TEST_LIMIT=${limit})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT}
                       LABELS "${T_LABELS}")
  set_property(GLOBAL APPEND PROPERTY nurvo_executables ${name})
  if(NURVO_TSAN)
    add_dependencies(tsan_tests ${name})
  endif()
endfunction()

function(nurvo_dovecot name dir)
  list(JOIN ARGN " " users)
  # The daemon would keep ctest's output pipe open, so its output goes to a file.
  add_test(NAME ${name}_up
           COMMAND sh -c "'${PROJECT_SOURCE_DIR}/scripts/dovecot-fixture' start '${dir}' ${users} >'${dir}.log' 2>&1")
  add_test(NAME ${name}_down COMMAND ${PROJECT_SOURCE_DIR}/scripts/dovecot-fixture stop ${dir})
  set_tests_properties(${name}_up PROPERTIES FIXTURES_SETUP ${name})
  set_tests_properties(${name}_down PROPERTIES FIXTURES_CLEANUP ${name})
endfunction()

function(nurvo_mailserver name server dir)
  list(JOIN ARGN " " users)
  set(fixture ${PROJECT_SOURCE_DIR}/scripts/${server}-fixture)
  add_test(NAME ${name}_up
           COMMAND sh -c "NURVO_PACKAGE_CACHE='${PROJECT_BINARY_DIR}/packages' '${fixture}' start '${dir}' ${users} >'${dir}.log' 2>&1")
  add_test(NAME ${name}_down COMMAND ${fixture} stop ${dir})
  set_tests_properties(${name}_up PROPERTIES FIXTURES_SETUP ${name})
  set_tests_properties(${name}_down PROPERTIES FIXTURES_CLEANUP ${name})
endfunction()

function(nurvo_trust name ca wine_dir)
  cmake_parse_arguments(T "" "" "REQUIRES;ENV" ${ARGN})
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run
                                $<TARGET_FILE:test_trust_ca> ${ca})
  set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${name} FIXTURES_REQUIRED "${T_REQUIRES}"
                       ENVIRONMENT "NURVO_WINE_DIR=${wine_dir};${T_ENV}")
endfunction()

function(nurvo_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NURVO_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
    set_property(GLOBAL APPEND PROPERTY nurvo_fuzzers ${name})
  elseif(NOT WIN32 AND NOT NURVO_TSAN)
    add_executable(replay_${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay.cpp)
    target_link_libraries(replay_${name} PRIVATE ${F_LIBS})
    add_test(NAME replay_${name} COMMAND replay_${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
endfunction()
