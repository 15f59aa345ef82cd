# The fetch engine: the scheduling arithmetic and the engine itself. In the Windows build
# its passes are timed by the main window's timer and its snapshots queued for the main
# window; natively its tests drive it over scripted servers and a fake clock (also in the
# ThreadSanitizer tree).
add_library(nurvo_schedule STATIC ${CMAKE_CURRENT_LIST_DIR}/schedule.cpp)
nurvo_test(schedule_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/schedule_test.cpp LIBS nurvo_schedule)

add_library(nurvo_sound STATIC ${CMAKE_CURRENT_LIST_DIR}/sound.cpp)
target_link_libraries(nurvo_sound PUBLIC nurvo_text)
if(WIN32)
  target_sources(nurvo_sound PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sound_win32.cpp)
  target_link_libraries(nurvo_sound PUBLIC winmm)
else()
  target_sources(nurvo_sound PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sound_native.cpp)
endif()
nurvo_test(sound_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_test.cpp LIBS nurvo_sound)

add_library(nurvo_engine STATIC ${CMAKE_CURRENT_LIST_DIR}/model.cpp ${CMAKE_CURRENT_LIST_DIR}/bearer.cpp)
target_link_libraries(nurvo_engine PUBLIC nurvo_schedule nurvo_sound nurvo_mailbox nurvo_setting
                                          nurvo_text)
if(NOT WIN32)
  nurvo_test(engine_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_test.cpp
             LIBS nurvo_engine nurvo_setting_memory nurvo_mailbox_script TSAN)
endif()

if(WIN32)
  # A Dovecot of our own, so that the mailboxes of these tests are theirs alone. The tests
  # learn their users from NURVO_ENGINE_USERS, so this list is the only one.
  set(dovecot ${PROJECT_BINARY_DIR}/engine-dovecot)
  set(model_users ann0 bob0 ann1 bob1 cat dan eve fay gus hal ivy jay kim lea moe)
  set(stress_users)
  foreach(i RANGE 1 20)
    list(APPEND stress_users stress${i})
  endforeach()
  set(accounts)
  foreach(user ${model_users} ${stress_users})
    list(APPEND accounts ${user}:pw-${user})
  endforeach()
  nurvo_dovecot(engine_dovecot ${dovecot} ${accounts})

  list(JOIN model_users , model_users)
  list(JOIN stress_users , stress_users)
  nurvo_test(model_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_test.cpp
             LIBS nurvo_engine nurvo_setting_memory
             ENV NURVO_ENGINE_DOVECOT=${dovecot} NURVO_ENGINE_USERS=${model_users})
  nurvo_test(model_stress_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_stress_test.cpp
             LIBS nurvo_engine nurvo_setting_memory
             ENV NURVO_ENGINE_DOVECOT=${dovecot} NURVO_ENGINE_USERS=${stress_users}
             LABELS long TIMEOUT 600)
  set_tests_properties(model_test model_stress_test
                       PROPERTIES FIXTURES_REQUIRED "wine;engine_dovecot")
endif()
