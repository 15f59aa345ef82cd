# The OAuth 2.0 sign-in's pure parts (portable): PKCE, the texts of the code grant, the
# token endpoint's answers and the SASL messages that carry a token.
set(here ${CMAKE_CURRENT_LIST_DIR})
# The JSON library is header-only and compiled in. Its headers sit among the build
# machine's, which the cross compiler must not see: a folder of the build tree holds only it.
set(json_include ${PROJECT_BINARY_DIR}/third_party)
file(MAKE_DIRECTORY ${json_include})
file(CREATE_LINK /usr/include/nlohmann ${json_include}/nlohmann SYMBOLIC)
add_library(nurvo_oauth STATIC ${here}/sasl.cpp ${here}/pkce.cpp ${here}/provider.cpp
                               ${here}/authorization.cpp ${here}/token_response.cpp
                               ${here}/account.cpp ${here}/tokens.cpp ${here}/mailbox_account.cpp
                               ${here}/token_endpoint.cpp)
target_include_directories(nurvo_oauth SYSTEM PRIVATE ${json_include})
target_compile_definitions(nurvo_oauth PRIVATE JSON_NO_IO)
# The client ids a distributor registered (see the README); none by default.
set(NURVO_OAUTH_CLIENT_MICROSOFT "" CACHE STRING "OAuth client id registered with Microsoft")
set(NURVO_OAUTH_CLIENT_GOOGLE "" CACHE STRING "OAuth client id registered with Google")
set(NURVO_OAUTH_SECRET_GOOGLE "" CACHE STRING "The client secret Google issued with that id")
set_source_files_properties(${here}/account.cpp PROPERTIES COMPILE_DEFINITIONS
  "NURVO_OAUTH_CLIENT_MICROSOFT=\"${NURVO_OAUTH_CLIENT_MICROSOFT}\";NURVO_OAUTH_CLIENT_GOOGLE=\"${NURVO_OAUTH_CLIENT_GOOGLE}\";NURVO_OAUTH_SECRET_GOOGLE=\"${NURVO_OAUTH_SECRET_GOOGLE}\"")
if(WIN32)
  # The browser sign-in needs a listening socket.
  target_sources(nurvo_oauth PRIVATE ${here}/crypto_win32.cpp ${here}/signin.cpp)
  target_link_libraries(nurvo_oauth PUBLIC nurvo_setting nurvo_text nurvo_winsock bcrypt)
else()
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  target_sources(nurvo_oauth PRIVATE ${here}/crypto_native.cpp)
  target_link_libraries(nurvo_oauth PUBLIC nurvo_setting nurvo_text nurvo_winsock OpenSSL::Crypto)
endif()

nurvo_test(oauth_test SOURCES ${here}/oauth_test.cpp LIBS nurvo_oauth)

# A whole sign-in under Wine: the test's own authorization server (scripts/oauth-server)
# and a browser (scripts/test-browser) that winebrowser starts for ShellExecuteW.
if(WIN32 AND NOT NURVO_FUZZ)
  set(oauth_dir ${PROJECT_BINARY_DIR}/oauth-signin)
  add_test(NAME signin_oauth_up COMMAND ${PROJECT_SOURCE_DIR}/scripts/oauth-fixture start ${oauth_dir})
  add_test(NAME signin_oauth_down COMMAND ${PROJECT_SOURCE_DIR}/scripts/oauth-fixture stop ${oauth_dir})
  set_tests_properties(signin_oauth_up PROPERTIES FIXTURES_SETUP signin_oauth)
  set_tests_properties(signin_oauth_down PROPERTIES FIXTURES_CLEANUP signin_oauth)
  nurvo_test(signin_test SOURCES ${here}/signin_test.cpp LIBS nurvo_oauth shell32 advapi32
             ENV NURVO_OAUTH_DIR=${oauth_dir} NURVO_SOURCE=${PROJECT_SOURCE_DIR})
  # The tests that sign in take turns: the Wine prefix has one browser setting, which each
  # sets to the browser it wants (one that refuses, one that never answers).
  set_tests_properties(signin_test PROPERTIES FIXTURES_REQUIRED "wine;signin_oauth"
                       RESOURCE_LOCK wine_browser)
endif()
nurvo_fuzz(oauth_json SOURCES ${PROJECT_SOURCE_DIR}/fuzz/oauth_json_fuzz.cpp LIBS nurvo_oauth)
