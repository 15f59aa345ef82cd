# The main settings dialog under the Japanese ANSI code page, where mailbox names carry
# double-byte characters (Win32).
if(WIN32)
  nurvo_test(maindlg_ja_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/maindlg_test.cpp
             LIBS nurvo_maindlg RESOURCES ENV LC_ALL=ja_JP.UTF-8 GTEST_FILTER=*double_byte*)
endif()
