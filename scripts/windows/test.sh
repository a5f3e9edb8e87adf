#!/usr/bin/env bash
# The Windows stage of the test suite: builds the dependencies (or reuses
# their cache), cross-builds the programs and test programs with MinGW-w64,
# runs the test programs under wine (CTest, wine as the emulator) and the real
# updater.exe end to end against the Linux resources-server, with the vendor
# guide's Windows launchers.
#
#   scripts/windows/test.sh LINUX_BUILD_DIR
#
# LINUX_BUILD_DIR holds the Linux build's bin/resources-server.
# WINDOWS_BUILD_DIR: the cross build's folder (default build-windows).
# QUORVEL_WINDOWS_CACHE: where the dependencies are cached (build-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
linux_build=$(cd "${1:?usage: scripts/windows/test.sh LINUX_BUILD_DIR}" && pwd)
build=${WINDOWS_BUILD_DIR:-build-windows}
jobs=${BUILD_JOBS:-$(nproc)}

started=$(date +%s)
echo "== Windows dependencies"
deps=$(QUORVEL_WINDOWS_JOBS=${QUORVEL_WINDOWS_JOBS:-$jobs} scripts/windows/build-deps.sh | tail -n 1)
deps_done=$(date +%s)

echo "== Windows build (dependencies in $deps)"
# Packages found in another dependency folder stay cached: start afresh.
if ! grep -qxF "QUORVEL_WINDOWS_DEPS:PATH=$deps" "$build/CMakeCache.txt" 2>/dev/null; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DQUORVEL_WINDOWS_DEPS:PATH="$deps" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"
build=$(cd "$build" && pwd)
build_done=$(date +%s)

# A wine prefix of the build folder's own, made once, for a user whose name
# is not ASCII (its profile, Downloads and temporary folders carry it).
# The C locale gives wine the ANSI code page 1252, which the tests expect.
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEARCH=win64 USER=zoë LOGNAME=zoë LANG=C.UTF-8
unset LC_ALL
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== wine prefix $WINEPREFIX"
  xvfb-run -a bash -c 'wineboot -i >/dev/null 2>&1; wineserver -w'
  # wine links the profile's Desktop, Documents, Downloads, ... to the Unix
  # home folder; the tests get folders of the prefix's own instead.
  for folder in "$WINEPREFIX/drive_c/users/$USER"/*; do
    if [ -L "$folder" ]; then rm "$folder" && mkdir "$folder"; fi
  done
fi
echo "== Windows tests under wine ($WINEPREFIX)"
status=0
# Every wine process of the stage runs under one display and one wine server,
# which stays up meanwhile; its services start first, with no pipe of a test
# open, so that no test's output waits for them.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  wineserver -p
  trap "wineserver -k 2>/dev/null || true" EXIT
  wine cmd /c exit </dev/null >/dev/null 2>&1
  status=0
  ctest --test-dir "$1" -j "$2" --timeout 300 --output-on-failure || status=$?
  scripts/windows/end-to-end.sh "$1" "$3" || status=$?
  scripts/windows/launchers.sh "$1" "$3" || status=$?
  exit $status' _ "$build" "$jobs" "$linux_build" || status=$?
finished=$(date +%s)
echo "Windows stage: dependencies $((deps_done - started)) s, build $((build_done - deps_done)) s," \
  "tests $((finished - build_done)) s"
exit $status
