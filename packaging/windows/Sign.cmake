# Run by CPack once the programs are staged and stripped, before it packs
# them: signs every .exe in place (Authenticode, SHA-256). Stripping after
# signing would break the signature, hence this step and not a post-build one.
set(password "$ENV{UPDATER_SIGN_PASSWORD}")
set(timestamp)
if(CPACK_QUORVEL_SIGN_TIMESTAMP_URL)
  set(timestamp -ts ${CPACK_QUORVEL_SIGN_TIMESTAMP_URL})
endif()
file(GLOB_RECURSE programs ${CPACK_TEMPORARY_DIRECTORY}/*.exe)
if(NOT programs)
  message(FATAL_ERROR "no program to sign in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(program ${programs})
  execute_process(
    COMMAND ${CPACK_QUORVEL_SIGN_TOOL} sign -pkcs12 ${CPACK_QUORVEL_SIGN_PKCS12} -pass "${password}"
            -h sha256 -n "${CPACK_QUORVEL_SIGN_DESCRIPTION}" ${timestamp} -in ${program}
            -out ${program}.signed
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "signing ${program} failed: ${output}")
  endif()
  file(RENAME ${program}.signed ${program})
  message(STATUS "signed ${program}")
endforeach()
