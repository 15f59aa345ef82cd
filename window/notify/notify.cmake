# The icon window, the mascot window and their balloon tooltips. Balloon text gathering
# and the mascot's placement arithmetic are portable; the windows are Win32.
add_library(nurvo_notifytext STATIC ${CMAKE_CURRENT_LIST_DIR}/balloontext.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/failurereason.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/mascotplace.cpp)
target_link_libraries(nurvo_notifytext PUBLIC nurvo_keepvisible)
nurvo_test(notifytext_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/balloontext_test.cpp
           ${CMAKE_CURRENT_LIST_DIR}/failurereason_test.cpp
           ${CMAKE_CURRENT_LIST_DIR}/mascotplace_test.cpp LIBS nurvo_notifytext)

if(WIN32)
  add_library(nurvo_notify STATIC
    ${CMAKE_CURRENT_LIST_DIR}/presence.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iconwindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mascotwindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/statusqueue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/createmainwindow.cpp)
  target_link_libraries(nurvo_notify PUBLIC nurvo_notifytext nurvo_window nurvo_iconset
                                            nurvo_engine nurvo_setting nurvo_text comctl32 shell32
                                            gdi32 wtsapi32)

  nurvo_test(failurereason_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/failurereason_text_test.cpp
             LIBS nurvo_notifytext RESOURCES)
  nurvo_test(iconwindow_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/iconwindow_test.cpp
             LIBS nurvo_notify RESOURCES)
  # It reads pixels off the shared display, where another test's window would stand in.
  set_tests_properties(iconwindow_test PROPERTIES RUN_SERIAL TRUE)
  # The same checks of texts on a Japanese system: code page 932 and Japanese resources.
  nurvo_test(iconwindow_ja_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/iconwindow_ja_test.cpp
             LIBS nurvo_notify RESOURCES ENV LC_ALL=ja_JP.UTF-8)
  # It reads the shown menu's pixels off the display it shares with the other tests.
  set_tests_properties(iconwindow_ja_test PROPERTIES RUN_SERIAL TRUE)
  # The sizes on a 150 % screen: a Wine session of its own whose LogPixels is 144.
  nurvo_test(iconwindow_dpi_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/iconwindow_dpi_test.cpp
             LIBS nurvo_notify RESOURCES ENV NURVO_WINE_DIR=${NURVO_WINE_144_DIR})
  set_tests_properties(iconwindow_dpi_test PROPERTIES FIXTURES_REQUIRED wine_144)
endif()
