# The OAuth 2.0 sign-in's pure parts (portable): PKCE, the texts of the code grant, the
# token endpoint's answers and the SASL messages that carry a token.
set(here ${CMAKE_CURRENT_LIST_DIR})
# The JSON library is header-only and compiled in. Its headers sit among the build
# machine's, which the cross compiler must not see: a folder of the build tree holds only it.
set(json_include ${PROJECT_BINARY_DIR}/third_party)
file(MAKE_DIRECTORY ${json_include})
file(CREATE_LINK /usr/include/nlohmann ${json_include}/nlohmann SYMBOLIC)
add_library(nurvo_oauth STATIC ${here}/sasl.cpp ${here}/pkce.cpp ${here}/provider.cpp
                               ${here}/authorization.cpp ${here}/token_response.cpp)
target_include_directories(nurvo_oauth SYSTEM PRIVATE ${json_include})
target_compile_definitions(nurvo_oauth PRIVATE JSON_NO_IO)
if(WIN32)
  target_sources(nurvo_oauth PRIVATE ${here}/crypto_win32.cpp)
  target_link_libraries(nurvo_oauth PUBLIC nurvo_text bcrypt)
else()
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  target_sources(nurvo_oauth PRIVATE ${here}/crypto_native.cpp)
  target_link_libraries(nurvo_oauth PUBLIC nurvo_text OpenSSL::Crypto)
endif()

nurvo_test(oauth_test SOURCES ${here}/oauth_test.cpp LIBS nurvo_oauth)
nurvo_fuzz(oauth_json SOURCES ${PROJECT_SOURCE_DIR}/fuzz/oauth_json_fuzz.cpp LIBS nurvo_oauth)
