# The program end to end against a Dovecot of its own (and an OAuth 2.0 one), once in
# English and once on a Japanese system. It moves the pointer and reads the shared tray and screen, so nothing
# else may run beside it.
if(WIN32 AND NOT NURVO_FUZZ)
  set(dovecot ${PROJECT_BINARY_DIR}/endtoend-dovecot)
  nurvo_dovecot(endtoend_dovecot ${dovecot} idle:pw-idle poll:pw-poll pop:pw-pop)
  nurvo_trust(endtoend_trust ${dovecot}/certs/ca.pem ${NURVO_WINE_DIR}
              REQUIRES wine endtoend_dovecot)

  # The OAuth 2.0 mailbox: the tests' authorization server (access tokens of 10 minutes,
  # which the test expires through its hook) and a Dovecot that asks it about each token.
  set(oauth ${PROJECT_BINARY_DIR}/endtoend-oauth)
  set(oauth_dovecot ${PROJECT_BINARY_DIR}/endtoend-oauth-dovecot)
  add_test(NAME endtoend_oauth_up
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/oauth-fixture start ${oauth} 600)
  add_test(NAME endtoend_oauth_down COMMAND ${PROJECT_SOURCE_DIR}/scripts/oauth-fixture stop ${oauth})
  set_tests_properties(endtoend_oauth_up PROPERTIES FIXTURES_SETUP endtoend_oauth)
  set_tests_properties(endtoend_oauth_down PROPERTIES FIXTURES_CLEANUP endtoend_oauth)
  add_test(NAME endtoend_oauth_dovecot_up
           COMMAND sh -c ". '${oauth}/oauth.env' && NURVO_OAUTH=$OAUTH '${PROJECT_SOURCE_DIR}/scripts/dovecot-fixture' start '${oauth_dovecot}' alice:unused >'${oauth_dovecot}.log' 2>&1")
  add_test(NAME endtoend_oauth_dovecot_down
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/dovecot-fixture stop ${oauth_dovecot})
  set_tests_properties(endtoend_oauth_dovecot_up PROPERTIES FIXTURES_SETUP endtoend_oauth_dovecot
                       FIXTURES_REQUIRED endtoend_oauth)
  set_tests_properties(endtoend_oauth_dovecot_down PROPERTIES
                       FIXTURES_CLEANUP endtoend_oauth_dovecot)

  # A mailbox whose certificate does not verify reaches the transport tests' TLS peer with
  # a self-signed certificate.
  set(env NURVO_ENGINE_DOVECOT=${dovecot} NURVO_PROGRAM_DIR=${PROJECT_BINARY_DIR}/app
          NURVO_TLS_PEERS=${PROJECT_BINARY_DIR}/tls-peers NURVO_OAUTH_DIR=${oauth}
          NURVO_OAUTH_DOVECOT=${oauth_dovecot} NURVO_SOURCE=${PROJECT_SOURCE_DIR})
  nurvo_test(endtoend_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/endtoend_test.cpp
             LIBS nurvo_oauth nurvo_text comctl32 shell32 advapi32 ws2_32 ENV ${env} TIMEOUT 600)
  add_dependencies(endtoend_test nurvo summary_mua)
  # The Japanese run gets a Wine session of its own started on a Japanese system, so that
  # the tray's process too draws with Japanese fonts, as it would on such a machine.
  set(wine_ja ${PROJECT_BINARY_DIR}/wine-ja)
  add_test(NAME wine_ja_up COMMAND env LC_ALL=ja_JP.UTF-8
                                   ${PROJECT_SOURCE_DIR}/scripts/wine-session up ${wine_ja})
  add_test(NAME wine_ja_down COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-session down ${wine_ja})
  set_tests_properties(wine_ja_up PROPERTIES FIXTURES_SETUP wine_ja TIMEOUT 600)
  set_tests_properties(wine_ja_down PROPERTIES FIXTURES_CLEANUP wine_ja)
  set(ja NURVO_WINE_DIR=${wine_ja} LC_ALL=ja_JP.UTF-8)
  nurvo_trust(endtoend_ja_trust ${dovecot}/certs/ca.pem ${wine_ja}
              REQUIRES wine_ja endtoend_dovecot ENV LC_ALL=ja_JP.UTF-8)
  add_test(NAME endtoend_ja_test
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:endtoend_test>)
  set_tests_properties(endtoend_ja_test PROPERTIES TIMEOUT 600
                       ENVIRONMENT "${env};${ja};NURVO_LANGUAGE=ja"
                       FIXTURES_REQUIRED "wine_ja;endtoend_dovecot;endtoend_ja_trust;tls_peers;endtoend_oauth;endtoend_oauth_dovecot")
  set_tests_properties(endtoend_test PROPERTIES
                       FIXTURES_REQUIRED "wine;endtoend_dovecot;endtoend_trust;tls_peers;endtoend_oauth;endtoend_oauth_dovecot")
  set_tests_properties(endtoend_test endtoend_ja_test PROPERTIES RUN_SERIAL TRUE)
endif()
