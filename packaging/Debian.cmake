# The Debian packages: programs under their installed names, man pages,
# a machine-readable copyright file and a changelog, so that lintian finds
# nothing to report (the packaging test runs it).

# Installs `target` as bin/`name` (install(TARGETS) cannot rename; the
# rename runs after the strip), and its man page as `name`.1.gz.
function(updater_install_program target name component docs)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  if(NOT name STREQUAL target)
    install(CODE "file(RENAME \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${target}\"
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\")"
            COMPONENT ${component})
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${name}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/man/${target}.1 > ${page}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${target}.1 VERBATIM)
  add_custom_target(${target}-man ALL DEPENDS ${page})
  add_dependencies(${target} ${target}-man)
  install(FILES ${page} DESTINATION ${_manDir} COMPONENT ${component})

  # Debian keeps a package's copyright and changelog in its documentation
  # folder; the changelog compressed as dpkg would.
  get_filename_component(package ${docs} NAME)
  set(year 2027)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/${package}/copyright @ONLY)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/${package}/changelog @ONLY)
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/${package}/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9nc ${CMAKE_CURRENT_BINARY_DIR}/${package}/changelog > ${changelog}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${package}/changelog VERBATIM)
  add_custom_target(${target}-changelog ALL DEPENDS ${changelog})
  add_dependencies(${target} ${target}-changelog)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${package}/copyright ${changelog}
          DESTINATION ${docs} COMPONENT ${component})
endfunction()

if(TARGET updater)
  updater_install_program(updater ${UPDATER_PROGRAM_UPDATER} updater ${_updaterDocs})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/vendor-guide.md
          DESTINATION ${_updaterDocs} COMPONENT updater)
endif()
updater_install_program(resources-server ${UPDATER_PROGRAM_SERVER} resources-server ${_serverDocs})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/feed.md
              ${PROJECT_SOURCE_DIR}/docs/resources-answer.schema.json
              ${PROJECT_SOURCE_DIR}/docs/vendor-guide.md
        DESTINATION ${_serverDocs} COMPONENT resources-server)
install(FILES ${PROJECT_SOURCE_DIR}/deploy/nginx.conf
              ${PROJECT_SOURCE_DIR}/deploy/resources-server.service
        DESTINATION ${_serverDocs}/examples COMPONENT resources-server)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${UPDATER_PACKAGE_UPDATER})
set(CPACK_PACKAGE_VENDOR ${UPDATER_PACKAGE_VENDOR})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${UPDATER_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${UPDATER_PACKAGE_HOMEPAGE})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_COMPONENTS_ALL ${_programs})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

# A synopsis under 80 characters, then the lines of the long description,
# each under 80 (CPack indents them as the control file wants).
set(CPACK_DEBIAN_UPDATER_PACKAGE_NAME ${UPDATER_PACKAGE_UPDATER})
set(CPACK_COMPONENT_UPDATER_DESCRIPTION
    "brings an installed product up to date
A small window that asks a resources server for the product's latest
release, downloads and verifies the installer, runs it and restarts the
product; also runs without a window for scripts and services.")
# JUCE opens the X libraries at run time, so dpkg-shlibdeps cannot see them;
# it draws its text with a font found on the system.
set(CPACK_DEBIAN_UPDATER_PACKAGE_DEPENDS
    "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2")
set(CPACK_DEBIAN_UPDATER_PACKAGE_RECOMMENDS "fonts-dejavu-core")

set(CPACK_DEBIAN_RESOURCES-SERVER_PACKAGE_NAME ${UPDATER_PACKAGE_SERVER})
set(CPACK_COMPONENT_RESOURCES-SERVER_DESCRIPTION
    "publishes product releases and serves them to the updater
Writes releases into a folder that any web server can host as a static
site, checks and manages that folder, and serves it over HTTP or HTTPS.")
set(CPACK_DEBIAN_RESOURCES-SERVER_PACKAGE_SUGGESTS "nginx")

include(CPack)
