# Cross build for 32-bit Windows, the updater's own target: a 32-bit process
# that runs on 32-bit and, through WoW64, on 64-bit Windows.
set(CMAKE_SYSTEM_PROCESSOR i686)
# msvcrt.dll's 32-bit time_t ends in January 2038; its 64-bit one is used in
# every library of the build alike, as their interfaces pass time_t around
# (scripts/windows/build-deps.sh reads this line for OpenSSL too).
set(QUORVEL_MINGW_FLAGS "-D__MINGW_USE_VC2005_COMPAT")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
