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

  # Logins with tokens: the tests' authorization server, and two Dovecots that ask it about
  # each token (one offering XOAUTH2 and OAUTHBEARER, one only OAUTHBEARER).
  set(oauth ${PROJECT_BINARY_DIR}/oauth-protocols)
  add_test(NAME protocols_oauth_up COMMAND ${PROJECT_SOURCE_DIR}/scripts/oauth-fixture start ${oauth} 600)
  add_test(NAME protocols_oauth_down COMMAND ${PROJECT_SOURCE_DIR}/scripts/oauth-fixture stop ${oauth})
  set_tests_properties(protocols_oauth_up PROPERTIES FIXTURES_SETUP protocols_oauth)
  set_tests_properties(protocols_oauth_down PROPERTIES FIXTURES_CLEANUP protocols_oauth)
  set(oauth_fixtures wine protocols_oauth)
  foreach(server both:xoauth2+oauthbearer bearer:oauthbearer)
    string(REPLACE ":" ";" server ${server})
    list(GET server 0 name)
    list(GET server 1 mechanisms)
    string(REPLACE "+" " " mechanisms ${mechanisms})
    set(dir ${PROJECT_BINARY_DIR}/dovecot-oauth-${name})
    add_test(NAME oauth_dovecot_${name}_up
             COMMAND sh -c ". '${oauth}/oauth.env' && NURVO_OAUTH=$OAUTH NURVO_OAUTH_MECHS='${mechanisms}' '${PROJECT_SOURCE_DIR}/scripts/dovecot-fixture' start '${dir}' alice:unused >'${dir}.log' 2>&1")
    add_test(NAME oauth_dovecot_${name}_down
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/dovecot-fixture stop ${dir})
    set_tests_properties(oauth_dovecot_${name}_up PROPERTIES FIXTURES_SETUP oauth_dovecot_${name}
                         FIXTURES_REQUIRED protocols_oauth)
    set_tests_properties(oauth_dovecot_${name}_down PROPERTIES FIXTURES_CLEANUP oauth_dovecot_${name})
    nurvo_trust(oauth_trust_${name} ${dir}/certs/ca.pem ${NURVO_WINE_DIR}
                REQUIRES wine oauth_dovecot_${name})
    list(APPEND oauth_fixtures oauth_dovecot_${name} oauth_trust_${name})
  endforeach()
  nurvo_test(oauth_dovecot_test SOURCES ${here}/oauth_dovecot_test.cpp LIBS nurvo_mailbox
             ENV NURVO_OAUTH_DIR=${oauth} NURVO_SOURCE=${PROJECT_SOURCE_DIR}
                 NURVO_OAUTH_DOVECOT=${PROJECT_BINARY_DIR}/dovecot-oauth-both
                 NURVO_OAUTHBEARER_DOVECOT=${PROJECT_BINARY_DIR}/dovecot-oauth-bearer)
  set_tests_properties(oauth_dovecot_test PROPERTIES FIXTURES_REQUIRED "${oauth_fixtures}"
                       RESOURCE_LOCK wine_browser)
endif()
