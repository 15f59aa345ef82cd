# Icon sets: icon modules, MASCOTICON tables, the selectable-icon list and the "icon"
# setting. The formats (the table layout and the naming of sets) are portable; the rest
# is Win32.
add_library(nurvo_iconformat STATIC ${CMAKE_CURRENT_LIST_DIR}/iconname.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/icontable.cpp)
target_link_libraries(nurvo_iconformat PUBLIC nurvo_setting)
nurvo_test(iconformat_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/iconname_test.cpp
           ${CMAKE_CURRENT_LIST_DIR}/icontable_test.cpp LIBS nurvo_iconformat)
nurvo_fuzz(icontable SOURCES ${PROJECT_SOURCE_DIR}/fuzz/icontable_fuzz.cpp LIBS nurvo_iconformat)

if(WIN32)
  add_library(nurvo_iconset STATIC
    ${CMAKE_CURRENT_LIST_DIR}/iconmodule.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mascoticon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iconlist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iconsetting.cpp)
  target_link_libraries(nurvo_iconset PUBLIC nurvo_iconformat nurvo_text user32)

  # The test runs from a folder of its own, which is "the program's folder" for it: the
  # test icon modules, a copy of one named .ico, a real icon file (no sets) and a
  # folder whose name looks like a DLL lie beside it.
  set(sets_dir ${CMAKE_CURRENT_BINARY_DIR}/iconsets)
  foreach(module goodset badsets)
    add_library(${module} SHARED ${CMAKE_CURRENT_LIST_DIR}/testsets/${module}.rc)
    set_target_properties(${module} PROPERTIES PREFIX "" LINKER_LANGUAGE C
      RUNTIME_OUTPUT_DIRECTORY ${sets_dir} ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    target_include_directories(${module} PRIVATE ${NURVO_ICON_DIR})
    target_link_options(${module} PRIVATE -nostdlib -Wl,-e,0)
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/testsets/${module}.rc
      PROPERTIES OBJECT_DEPENDS "${NURVO_ICON_DIR}/app.ico;${NURVO_ICON_DIR}/state-mail.ico;${NURVO_ICON_DIR}/state-nomail.ico")
    add_dependencies(${module} nurvo_icons)
  endforeach()
  # trapset.dll also holds code whose entry point ends the process: loading sets must
  # never run it.
  add_library(trapset SHARED ${CMAKE_CURRENT_LIST_DIR}/testsets/trapset.c
                             ${CMAKE_CURRENT_LIST_DIR}/testsets/trapset.rc)
  set_target_properties(trapset PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${sets_dir}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_include_directories(trapset PRIVATE ${NURVO_ICON_DIR})
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/testsets/trapset.rc
    PROPERTIES OBJECT_DEPENDS ${NURVO_ICON_DIR}/state-fetching.ico)
  add_dependencies(trapset nurvo_icons)

  # A set of many pictures, outside the program's folder so that no list shows it.
  add_library(manyframes SHARED ${CMAKE_CURRENT_LIST_DIR}/testsets/manyframes.rc)
  set_target_properties(manyframes PROPERTIES PREFIX "" LINKER_LANGUAGE C
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_include_directories(manyframes PRIVATE ${NURVO_ICON_DIR})
  target_link_options(manyframes PRIVATE -nostdlib -Wl,-e,0)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/testsets/manyframes.rc
    PROPERTIES OBJECT_DEPENDS "${NURVO_ICON_DIR}/app.ico;${NURVO_ICON_DIR}/state-mail.ico;${NURVO_ICON_DIR}/state-nomail.ico")
  add_dependencies(manyframes nurvo_icons)

  add_custom_command(TARGET goodset POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:goodset> ${sets_dir}/copied.ico
    COMMAND ${CMAKE_COMMAND} -E copy ${NURVO_ICON_DIR}/app.ico ${sets_dir}/plain.ico
    COMMAND ${CMAKE_COMMAND} -E make_directory ${sets_dir}/folder.dll)

  nurvo_test(iconset_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/iconset_test.cpp
             LIBS nurvo_iconset nurvo_setting_memory gdi32 RESOURCES)
  set_target_properties(iconset_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${sets_dir})
  add_dependencies(iconset_test goodset badsets trapset manyframes)
endif()
