# The engine's figures against a private Dovecot; scripts/figures runs it. A benchmark that
# prints, so no test.
if(WIN32 AND NOT NURVO_FUZZ)
  add_executable(bench_figures ${CMAKE_CURRENT_LIST_DIR}/bench_figures.cpp
                               $<TARGET_OBJECTS:nurvo_resources>)
  target_link_libraries(bench_figures PRIVATE nurvo_notify nurvo_engine nurvo_setting_memory wtsapi32)
  # What the main window's CPU is measured beside: a window and a tray icon, nothing more.
  add_executable(test_plain_window WIN32 ${CMAKE_CURRENT_LIST_DIR}/test_plain_window.cpp)
  target_link_libraries(test_plain_window PRIVATE shell32)
  add_executable(bench_roundtrips ${CMAKE_CURRENT_LIST_DIR}/bench_roundtrips.cpp)
  target_link_libraries(bench_roundtrips PRIVATE nurvo_mailbox)
endif()
