# The settings dialogs, their dialog layer and the startup shortcut (Win32).
if(NOT WIN32)
  return()
endif()

add_library(nurvo_dialogs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uridlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mailboxdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser_signin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
target_link_libraries(nurvo_dialogs PUBLIC nurvo_dialog_helpers nurvo_window nurvo_mailbox nurvo_setting nurvo_text
  comctl32 comdlg32 shlwapi shell32 ole32 uuid user32 winmm)

nurvo_test(dialog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_test.cpp
           LIBS nurvo_dialogs RESOURCES)
nurvo_test(uridlg_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/uridlg_test.cpp
           LIBS nurvo_dialogs RESOURCES)
nurvo_test(mailboxdlg_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mailboxdlg_test.cpp
           LIBS nurvo_dialogs RESOURCES)
nurvo_test(startup_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp LIBS nurvo_dialogs)
nurvo_test(mailboxdlg_ja_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mailboxdlg_test.cpp
           LIBS nurvo_dialogs RESOURCES ENV LC_ALL=ja_JP.UTF-8
           GTEST_FILTER=*double_byte*:*balloon*:*refuses_bad_servers*)
# The sign-in through the browser, against the tests' authorization server.
set(signin_oauth ${PROJECT_BINARY_DIR}/oauth-dialogs)
add_test(NAME dialogs_oauth_up COMMAND ${PROJECT_SOURCE_DIR}/scripts/oauth-fixture start ${signin_oauth} 600)
add_test(NAME dialogs_oauth_down COMMAND ${PROJECT_SOURCE_DIR}/scripts/oauth-fixture stop ${signin_oauth})
set_tests_properties(dialogs_oauth_up PROPERTIES FIXTURES_SETUP dialogs_oauth)
set_tests_properties(dialogs_oauth_down PROPERTIES FIXTURES_CLEANUP dialogs_oauth)
nurvo_test(mailboxdlg_signin_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mailboxdlg_signin_test.cpp
           LIBS nurvo_dialogs shell32 advapi32 RESOURCES
           ENV NURVO_OAUTH_DIR=${signin_oauth} NURVO_SOURCE=${PROJECT_SOURCE_DIR})
set_tests_properties(mailboxdlg_signin_test PROPERTIES FIXTURES_REQUIRED "wine;dialogs_oauth"
                     RESOURCE_LOCK wine_browser)
nurvo_test(dialog_layout_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/layout_test.cpp RESOURCES
           LIBS comctl32 user32 gdi32)
nurvo_test(dialog_layout_ja_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/layout_test.cpp RESOURCES
           LIBS comctl32 user32 gdi32 ENV LC_ALL=ja_JP.UTF-8)

# The dialogs that show icon sets.
add_library(nurvo_maindlg STATIC ${CMAKE_CURRENT_LIST_DIR}/icondlg.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/maindlg.cpp)
target_link_libraries(nurvo_maindlg PUBLIC nurvo_dialogs nurvo_iconset gdi32)
nurvo_test(icondlg_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/icondlg_test.cpp
           LIBS nurvo_maindlg RESOURCES)
nurvo_test(icondlg_144_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/icondlg_test.cpp
           LIBS nurvo_maindlg RESOURCES
           ENV NURVO_WINE_DIR=${NURVO_WINE_144_DIR} NURVO_TEST_DPI=144 GTEST_FILTER=*dpi*)
set_tests_properties(icondlg_144_test PROPERTIES FIXTURES_REQUIRED wine_144)
nurvo_test(maindlg_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/maindlg_test.cpp
           LIBS nurvo_maindlg RESOURCES)

# Tests that read the screen back get a Wine session and display of their own, one test at
# a time, so that no other window lies over the ones they look at.
set(wine_screen ${PROJECT_BINARY_DIR}/wine-screen)
add_test(NAME wine_screen_up COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-session up ${wine_screen})
add_test(NAME wine_screen_down
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-session down ${wine_screen})
set_tests_properties(wine_screen_up PROPERTIES FIXTURES_SETUP wine_screen TIMEOUT 600)
set_tests_properties(wine_screen_down PROPERTIES FIXTURES_CLEANUP wine_screen)
nurvo_test(onscreen_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/onscreen_test.cpp
           LIBS nurvo_maindlg RESOURCES ENV NURVO_WINE_DIR=${wine_screen})
nurvo_test(onscreen_ja_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/onscreen_test.cpp
           LIBS nurvo_maindlg RESOURCES ENV NURVO_WINE_DIR=${wine_screen} LC_ALL=ja_JP.UTF-8)
set_tests_properties(onscreen_test onscreen_ja_test PROPERTIES FIXTURES_REQUIRED wine_screen
                     RESOURCE_LOCK wine_screen)
