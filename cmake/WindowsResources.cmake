# quorvel_windows_resources(TARGET DESCRIPTION): on Windows, embeds in the
# program TARGET its application manifest, the project's icon and a version
# resource carrying the project's version; elsewhere nothing.
function(quorvel_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(QV_PROGRAM ${target})
  set(QV_DESCRIPTION "${description}")
  set(QV_VERSION_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(QV_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(QV_MANIFEST_ARCH amd64)
  else()
    set(QV_MANIFEST_ARCH x86)
  endif()
  set(templates ${PROJECT_SOURCE_DIR}/packaging/windows)
  set(QV_MANIFEST_FILE ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  set(QV_ICON_FILE ${templates}/quorvel.ico)
  configure_file(${templates}/program.manifest.in ${QV_MANIFEST_FILE} @ONLY)
  configure_file(${templates}/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  # windres reads the two files; a change to either rebuilds the resource.
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY
               OBJECT_DEPENDS ${QV_MANIFEST_FILE} ${QV_ICON_FILE})
endfunction()
