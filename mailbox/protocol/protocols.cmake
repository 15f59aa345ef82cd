# Back-end base, IMAP4, POP3, the scheme table and the mailbox connection: portable, built in
# both trees. The schemes connect through the network of nurvo_winsock in the Windows build
# and through nothing natively, until a test hands them connectors.
set(here ${CMAKE_CURRENT_LIST_DIR})
add_library(nurvo_mailbox STATIC ${here}/backend.cpp ${here}/failure.cpp ${here}/imap4_reader.cpp
                                 ${here}/imap4.cpp ${here}/pop3.cpp ${here}/scheme.cpp
                                 ${here}/mailbox.cpp)
target_link_libraries(nurvo_mailbox PUBLIC nurvo_header nurvo_winsock nurvo_oauth)
if(WIN32)
  target_sources(nurvo_mailbox PRIVATE ${here}/scheme_win32.cpp)
else()
  target_sources(nurvo_mailbox PRIVATE ${here}/scheme_native.cpp)
endif()

# Test support: an in-memory server for back-end tests, and connectors that make the schemes
# connect to such servers.
add_library(nurvo_mailbox_script STATIC ${here}/test_scripted_stream.cpp
                                        ${here}/test_scripted_connect.cpp)
target_link_libraries(nurvo_mailbox_script PUBLIC nurvo_mailbox)

if(NOT NURVO_FUZZ)
  nurvo_test(backend_test SOURCES ${here}/backend_test.cpp LIBS nurvo_mailbox_script)
  nurvo_test(imap4_test SOURCES ${here}/imap4_test.cpp LIBS nurvo_mailbox_script)
  nurvo_test(pop3_test SOURCES ${here}/pop3_test.cpp LIBS nurvo_mailbox_script)
  nurvo_test(mailbox_test SOURCES ${here}/mailbox_test.cpp LIBS nurvo_mailbox_script)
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
