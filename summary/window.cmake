# The summary window and its list control on top of the table logic (Win32).
if(WIN32)
  add_library(nurvo_summary_window STATIC ${CMAKE_CURRENT_LIST_DIR}/summary.cpp
                                          ${CMAKE_CURRENT_LIST_DIR}/summarywindow.cpp)
  target_link_libraries(nurvo_summary_window PUBLIC nurvo_summary_platform nurvo_window
                                                    nurvo_text comctl32)

  # Stands in for a mail client: writes the arguments it was started with into a file.
  add_executable(summary_mua ${CMAKE_CURRENT_LIST_DIR}/test_mua_recorder.cpp)

  nurvo_test(summarywindow_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/summarywindow_test.cpp
             LIBS nurvo_summary_window nurvo_setting_memory RESOURCES ENV TZ=UTC)

  # What scales with the monitor's DPI, in the session whose programs see 144 DPI.
  nurvo_test(summarywindow_144_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/summarywindow_test.cpp
             LIBS nurvo_summary_window nurvo_setting_memory RESOURCES
             ENV TZ=UTC NURVO_WINE_DIR=${NURVO_WINE_144_DIR} NURVO_TEST_DPI=144 GTEST_FILTER=*dpi*)
  set_tests_properties(summarywindow_144_test PROPERTIES FIXTURES_REQUIRED wine_144)

  # The texts of a Japanese system: code page 932 and Japanese resources.
  nurvo_test(summarywindow_ja_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/summarywindow_test.cpp
             LIBS nurvo_summary_window nurvo_setting_memory RESOURCES
             ENV TZ=UTC LC_ALL=ja_JP.UTF-8 GTEST_FILTER=*system_mail_program*)

  foreach(test summarywindow_test summarywindow_144_test summarywindow_ja_test)
    add_dependencies(${test} summary_mua)
    # They move the one mouse pointer and click real windows: nothing else may run beside them.
    set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
  endforeach()
endif()
