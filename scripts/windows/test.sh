#!/usr/bin/env bash
# The Windows stage of the test suite: builds the dependencies (or reuses
# their cache), cross-builds the programs and test programs with MinGW-w64,
# runs the test programs under wine (CTest, wine as the emulator) and the real
# updater.exe end to end against the Linux resources-server.
#
#   scripts/windows/test.sh LINUX_BUILD_DIR
#
# LINUX_BUILD_DIR holds the Linux build's bin/resources-server.
# WINDOWS_BUILD_DIR: the cross build's folder (default build-windows).
set -euo pipefail
cd "$(dirname "$0")/../.."
linux_build=$(cd "${1:?usage: scripts/windows/test.sh LINUX_BUILD_DIR}" && pwd)
build=${WINDOWS_BUILD_DIR:-build-windows}
jobs=${BUILD_JOBS:-$(nproc)}

started=$(date +%s)
echo "== Windows dependencies"
deps=$(QUORVEL_WINDOWS_JOBS=${QUORVEL_WINDOWS_JOBS:-$jobs} scripts/windows/build-deps.sh | tail -n 1)
deps_done=$(date +%s)

echo "== Windows build ($deps)"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DQUORVEL_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"
build=$(cd "$build" && pwd)
build_done=$(date +%s)

# One wine prefix per build folder, made once; every wine process of the
# stage runs under one display and one wine server that stays up meanwhile.
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEARCH=win64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== wine prefix $WINEPREFIX"
  xvfb-run -a wineboot -i >/dev/null 2>&1
  xvfb-run -a wineserver -w
fi

echo "== Windows tests under wine"
status=0
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  wineserver -p
  trap "wineserver -k 2>/dev/null || true" EXIT
  status=0
  ctest --test-dir "$1" -j "$2" --timeout 300 --output-on-failure || status=$?
  scripts/windows/end-to-end.sh "$1" "$3" || status=$?
  exit $status' _ "$build" "$jobs" "$linux_build" || status=$?
finished=$(date +%s)
echo "Windows stage: dependencies $((deps_done - started)) s, build $((build_done - deps_done)) s," \
  "tests $((finished - build_done)) s"
exit $status
