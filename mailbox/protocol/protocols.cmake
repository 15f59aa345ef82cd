# Back-end base, IMAP4, POP3 and the mailbox connection: portable, built in both trees.
# The connect functions that mailbox::fetch calls come from nurvo_winsock in the Windows
# build.
set(here ${CMAKE_CURRENT_LIST_DIR})
add_library(nurvo_mailbox STATIC ${here}/backend.cpp ${here}/imap4_reader.cpp ${here}/imap4.cpp
                                 ${here}/pop3.cpp ${here}/mailbox.cpp)
target_link_libraries(nurvo_mailbox PUBLIC nurvo_header nurvo_winsock)

# An in-memory server for back-end tests. The native build has no network layer, so there
# mailbox::fetch connects to scripted servers as well (test_scripted_connect.cpp).
if(WIN32)
  add_library(nurvo_mailbox_script STATIC ${here}/test_scripted_stream.cpp)
  target_link_libraries(nurvo_mailbox_script PUBLIC nurvo_mailbox)
else()
  target_sources(nurvo_mailbox PRIVATE ${here}/test_scripted_stream.cpp ${here}/test_scripted_connect.cpp)
  add_library(nurvo_mailbox_script INTERFACE)
  target_link_libraries(nurvo_mailbox_script INTERFACE nurvo_mailbox)
endif()

if(NOT NURVO_FUZZ)
  nurvo_test(backend_test SOURCES ${here}/backend_test.cpp LIBS nurvo_mailbox_script)
  nurvo_test(imap4_test SOURCES ${here}/imap4_test.cpp LIBS nurvo_mailbox_script)
  nurvo_test(pop3_test SOURCES ${here}/pop3_test.cpp LIBS nurvo_mailbox_script)
  if(NOT WIN32)
    nurvo_test(mailbox_test SOURCES ${here}/mailbox_test.cpp LIBS nurvo_mailbox_script)
  endif()
endif()

nurvo_fuzz(imap4_cursor SOURCES ${PROJECT_SOURCE_DIR}/fuzz/imap4_cursor_fuzz.cpp LIBS nurvo_mailbox)
nurvo_fuzz(imap4_parse SOURCES ${PROJECT_SOURCE_DIR}/fuzz/imap4_parse_fuzz.cpp LIBS nurvo_mailbox_script)
nurvo_fuzz(pop3_list SOURCES ${PROJECT_SOURCE_DIR}/fuzz/pop3_list_fuzz.cpp LIBS nurvo_mailbox_script)

# End to end against a private Dovecot; its users are the tests' own.
if(WIN32 AND NOT NURVO_FUZZ)
  set(dovecot ${PROJECT_BINARY_DIR}/dovecot-protocols)
  nurvo_dovecot(protocols_dovecot ${dovecot} imap:secret:Entwürfe imaps:secret pop:secret
                pops:secret seen:secret popread:secret idle:secret popmany:secret
                renumber:secret)
  nurvo_trust(protocols_trust ${dovecot}/certs/ca.pem ${NURVO_WINE_DIR}
              REQUIRES wine protocols_dovecot)
  nurvo_test(dovecot_test SOURCES ${here}/dovecot_test.cpp LIBS nurvo_mailbox
             ENV NURVO_DOVECOT=${dovecot})
  set_tests_properties(dovecot_test PROPERTIES
                       FIXTURES_REQUIRED "wine;protocols_dovecot;protocols_trust")
endif()
