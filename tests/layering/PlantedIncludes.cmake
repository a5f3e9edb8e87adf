# The layering check on planted trees of one file each: an include that
# reaches up a layer, or that is not rooted, is named as file:line; the
# includes the layers allow pass.
#
#   cmake -DWORK_DIR=FOLDER -P tests/layering/PlantedIncludes.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT WORK_DIR)
  message(FATAL_ERROR "WORK_DIR must name a folder for the planted trees")
endif()

# Each case: its name, the planted file, its include line, and whether the
# check refuses it.
set(cases
  "ReleaseFormatReachesIntoTheEngine|updatemanager/release/Statement.cpp|#include \"updatemanager/src/Events.h\"|refused"
  "ServerReachesIntoTheEngine|resources-server/src/Publisher.cpp|#include \"updatemanager/src/HttpTransfer.h\"|refused"
  "PlatformReachesIntoCommon|platform/Utf8.cpp|#include \"common/CLog.h\"|refused"
  "PosixReachesIntoWindows|platform/posix/Console.cpp|#include \"platform/windows/WideText.h\"|refused"
  "EngineReachesIntoAnImplementation|updatemanager/src/Installer.cpp|#include \"platform/posix/Process.h\"|refused"
  "CommonReachesIntoTheFrontEnd|common/CLog.h|  #  include \"updater/UpdateFlow.h\"|refused"
  "FrontEndReachesIntoTheServer|updater/UpdateFlow.cpp|#include \"resources-server/src/Publisher.h\"|refused"
  "EngineReachesUpWithAngleBrackets|updatemanager/src/ssl/Context.cpp|#include <updater/CommandLine.h>|refused"
  "FolderRelativeInclude|updatemanager/src/scanner/Scanner.cpp|#include \"VersionFinder.h\"|refused"
  "FolderRelativeIncludeInATest|tests/updater/UpdateFlowTest.cpp|#include \"RecordingView.h\"|refused"
  "FrontEndUsesTheReleaseFormat|updater/CommandLine.cpp|#include \"updatemanager/release/Version.h\"|allowed"
  "ServerUsesTheReleaseFormat|resources-server/Main.cpp|#include \"updatemanager/release/ReleaseStatement.h\"|allowed"
  "WindowsUsesItsOwnFolder|platform/windows/Process.cpp|#include \"platform/windows/WideText.h\"|allowed"
  "TestsIncludeAnything|tests/support/TestServer.cpp|#include \"resources-server/src/AnswerJson.h\"|allowed"
  "BenchmarksIncludeAnything|bench/download.cpp|#include \"tests/support/TestServer.h\"|allowed"
  "QuotedSystemHeader|common/CLog.cpp|#include \"gtest/gtest.h\"|refused"
  "AngleSystemHeaders|platform/Utf8.cpp|#include <boost/filesystem/path.hpp>|allowed"
  "IncludeInAComment|common/CLog.cpp|// #include \"updater/UpdateFlow.h\"|allowed")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(GET fields 2 include)
  list(GET fields 3 expected)
  set(tree ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${tree})
  # The include stands on line 3, after a comment with brackets and a
  # semicolon, and before more code.
  file(WRITE ${tree}/${file} "// A planted file [for the check]; nothing else\n\n${include}\n\nint x[2];\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree}
                          -P ${CMAKE_CURRENT_LIST_DIR}/CheckLayering.cmake
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "refused")
    string(FIND "${output}" "${file}:3: includes" named)
    if(result EQUAL 0 OR named LESS 0)
      list(APPEND failures "${name}: expected ${file}:3 refused, got (${result}) ${output}")
    endif()
  elseif(NOT result EQUAL 0)
    list(APPEND failures "${name}: expected it to pass, got (${result}) ${output}")
  endif()
endforeach()

if(failures)
  foreach(failure IN LISTS failures)
    message(NOTICE "${failure}")
  endforeach()
  message(FATAL_ERROR "The layering check misjudged a planted include")
endif()
