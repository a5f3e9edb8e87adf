# Read by CTest after the test programs listed their tests (Windows build).
# Every engine test may point the user's Downloads folder elsewhere (one at a
# time, tests/support/DownloadsFolder.h): after them all the put-back step
# runs, and the platform test of the system's own folders runs alone, never
# while a redirection is in force.
# The vendor installer and code signature tests use the installers built
# before them. Windows runs one package install at a time (a second msiexec
# meanwhile may end with 1618, another installation in progress), so the
# package tests take turns.
foreach(test IN LISTS updatemanager_tests_TESTS)
  if(test MATCHES "^VendorInstaller\\.")
    set_tests_properties("${test}" PROPERTIES FIXTURES_REQUIRED "DownloadsFolder;TestInstallers")
    if(test MATCHES "Package")
      set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK msiexec)
    endif()
  else()
    set_tests_properties("${test}" PROPERTIES FIXTURES_REQUIRED DownloadsFolder)
  endif()
endforeach()
foreach(test IN LISTS platform_tests_TESTS)
  if(test MATCHES "^CodeSignature")
    set_tests_properties("${test}" PROPERTIES FIXTURES_REQUIRED TestInstallers)
  elseif(test MATCHES "^KnownFoldersOnWindows\\.ARedirected")
    set_tests_properties("${test}" PROPERTIES FIXTURES_REQUIRED DownloadsFolder)
  endif()
endforeach()
set(_systemFolders "KnownFoldersOnWindows.FoldersAreTheSystemsInUtf8")
list(FIND platform_tests_TESTS "${_systemFolders}" _found)
if(NOT _found EQUAL -1)
  set_tests_properties("${_systemFolders}" PROPERTIES RUN_SERIAL TRUE)
endif()
