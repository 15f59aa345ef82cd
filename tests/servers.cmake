# The back-ends against servers other than Dovecot, each unpacked from its Debian packages
# into a private folder by its fixture script.
if(WIN32 AND NOT NURVO_FUZZ)
  set(courier ${PROJECT_BINARY_DIR}/courier-servers)
  nurvo_courier(servers_courier ${courier} imap:secret pop:secret)
  nurvo_test(servers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/servers_test.cpp LIBS nurvo_mailbox
             ENV NURVO_COURIER=${courier})
  set_tests_properties(servers_test PROPERTIES FIXTURES_REQUIRED "wine;servers_courier")
endif()
