# The fetch engine: the portable scheduling arithmetic, and on Windows the engine itself.
add_library(nurvo_schedule STATIC ${CMAKE_CURRENT_LIST_DIR}/schedule.cpp)
nurvo_test(schedule_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/schedule_test.cpp LIBS nurvo_schedule)

add_library(nurvo_sound STATIC ${CMAKE_CURRENT_LIST_DIR}/sound.cpp)
target_link_libraries(nurvo_sound PUBLIC nurvo_text)
if(WIN32)
  target_sources(nurvo_sound PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sound_win32.cpp)
  target_link_libraries(nurvo_sound PUBLIC winmm)
endif()
nurvo_test(sound_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_test.cpp LIBS nurvo_sound)

if(WIN32)
  add_library(nurvo_engine STATIC ${CMAKE_CURRENT_LIST_DIR}/model.cpp)
  target_link_libraries(nurvo_engine PUBLIC nurvo_schedule nurvo_sound nurvo_mailbox nurvo_window
                                            nurvo_setting nurvo_text)
endif()

if(WIN32)
  # A Dovecot of our own, so that the mailboxes of these tests are theirs alone.
  set(dovecot ${PROJECT_BINARY_DIR}/engine-dovecot)
  set(users)
  foreach(user ann0 bob0 ann1 bob1 cat dan eve fay gus hal ivy)
    list(APPEND users ${user}:pw-${user})
  endforeach()
  foreach(i RANGE 1 20)
    list(APPEND users stress${i}:pw-stress${i})
  endforeach()
  # The daemon would keep ctest's output pipe open, so its output goes to a file.
  list(JOIN users " " users)
  add_test(NAME engine_dovecot_up
           COMMAND sh -c "'${PROJECT_SOURCE_DIR}/scripts/dovecot-fixture' start '${dovecot}' ${users} >'${dovecot}.log' 2>&1")
  add_test(NAME engine_dovecot_down
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/dovecot-fixture stop ${dovecot})
  set_tests_properties(engine_dovecot_up PROPERTIES FIXTURES_SETUP engine_dovecot)
  set_tests_properties(engine_dovecot_down PROPERTIES FIXTURES_CLEANUP engine_dovecot)

  nurvo_test(model_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_test.cpp
             LIBS nurvo_engine ENV NURVO_ENGINE_DOVECOT=${dovecot})
  nurvo_test(model_stress_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_stress_test.cpp
             LIBS nurvo_engine ENV NURVO_ENGINE_DOVECOT=${dovecot} LABELS long TIMEOUT 600)
  set_tests_properties(model_test model_stress_test
                       PROPERTIES FIXTURES_REQUIRED "wine;engine_dovecot")
endif()
