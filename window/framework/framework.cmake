# Windows as objects, commands and timers (Win32), and the portable
# keep-on-screen arithmetic they share with the mascot and summary windows.
add_library(nurvo_keepvisible STATIC ${CMAKE_CURRENT_LIST_DIR}/keepvisible.cpp)
nurvo_test(keepvisible_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/keepvisible_test.cpp
           LIBS nurvo_keepvisible)

if(WIN32)
  add_library(nurvo_window STATIC
    ${CMAKE_CURRENT_LIST_DIR}/window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/appwindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/command.cpp
    ${CMAKE_CURRENT_LIST_DIR}/menuicon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/timer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dpi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tooltips.cpp)
  target_link_libraries(nurvo_window PUBLIC nurvo_keepvisible nurvo_text user32 gdi32 comctl32)

  nurvo_test(window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp
             LIBS nurvo_window RESOURCES)
  # It reads a shown menu's pixels off the display it shares with the other tests.
  set_tests_properties(window_test PROPERTIES RUN_SERIAL TRUE)
endif()
