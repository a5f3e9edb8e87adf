# The Windows package: one ZIP holding both programs, the licence and the
# documentation, as a vendor ships them (Release builds link them stripped;
# CPack strips them again in any build):
#   UPDATER_PACKAGE_UPDATER-VERSION-win32.zip (or -win64)
#     UPDATER_PACKAGE_UPDATER-VERSION-win32/updater.exe, resources-server.exe, LICENSE.txt,
#                           README.md, docs/
# With UPDATER_SIGN_PKCS12 set, CPack signs both programs with that code-signing
# certificate (Authenticode, osslsigncode) before it packs them; the password
# is read from the environment variable UPDATER_SIGN_PASSWORD when CPack runs,
# so it is kept in no build file.
set(UPDATER_SIGN_PKCS12 "" CACHE FILEPATH
    "PKCS#12 file with the vendor's code-signing certificate and key (empty: unsigned)")
set(UPDATER_SIGN_TIMESTAMP_URL "" CACHE STRING
    "RFC 3161 time-stamping service for the signatures (empty: no time stamp)")

install(TARGETS ${_programs} RUNTIME DESTINATION . COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/docs/vendor-guide.md ${PROJECT_SOURCE_DIR}/docs/feed.md
              ${PROJECT_SOURCE_DIR}/docs/resources-answer.schema.json
        DESTINATION docs COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/deploy/nginx.conf DESTINATION docs/examples
        COMPONENT programs)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_SYSTEM_NAME win32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${UPDATER_PACKAGE_UPDATER})
set(CPACK_PACKAGE_VENDOR ${UPDATER_PACKAGE_VENDOR})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${UPDATER_PACKAGE_UPDATER}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES TRUE)
if(UPDATER_SIGN_PKCS12)
  find_program(UPDATER_OSSLSIGNCODE osslsigncode REQUIRED)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/Sign.cmake)
  set(CPACK_QUORVEL_SIGN_TOOL ${UPDATER_OSSLSIGNCODE})
  set(CPACK_QUORVEL_SIGN_PKCS12 ${UPDATER_SIGN_PKCS12})
  set(CPACK_QUORVEL_SIGN_TIMESTAMP_URL ${UPDATER_SIGN_TIMESTAMP_URL})
  set(CPACK_QUORVEL_SIGN_DESCRIPTION "Quorvel Updater")
endif()
include(CPack)
