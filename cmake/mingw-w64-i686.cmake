# Cross build for 32-bit Windows, the updater's own target: a 32-bit process
# that runs on 32-bit and, through WoW64, on 64-bit Windows. Its time_t is
# msvcrt.dll's 32-bit one (MinGW's own libraries are built with it, and their
# interfaces pass it), so times past 2038 are kept in 64-bit integers instead.
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
