# The back-ends against servers other than Dovecot, each run from its unpacked Debian
# packages by its fixture script.
if(WIN32 AND NOT NURVO_FUZZ)
  set(courier ${PROJECT_BINARY_DIR}/courier-servers)
  set(cyrus ${PROJECT_BINARY_DIR}/cyrus-servers)
  nurvo_mailserver(servers_courier courier ${courier} imap:secret pop:secret renumber:secret)
  nurvo_mailserver(servers_cyrus cyrus ${cyrus} imap:secret pop:secret)
  nurvo_test(servers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/servers_test.cpp LIBS nurvo_mailbox
             ENV NURVO_COURIER=${courier} NURVO_CYRUS=${cyrus})
  set_tests_properties(servers_test PROPERTIES
                       FIXTURES_REQUIRED "wine;servers_courier;servers_cyrus")
endif()
