#!/usr/bin/env bash
# The Windows stage of the test suite. For each architecture it builds the
# dependencies (or reuses their cache) and cross-builds the programs and test
# programs with MinGW-w64; then, under wine with WoW64, it runs the test
# programs of the 32-bit build (the updater's own target; CTest, wine as the
# emulator) and the real updater.exe of both builds end to end against the
# Linux resources-server, with the vendor guide's Windows launchers of the
# 32-bit build; last it builds the Windows package of the 32-bit build, signs
# it with a certificate made for the test, and checks it.
#
#   scripts/windows/test.sh LINUX_BUILD_DIR
#
# LINUX_BUILD_DIR holds the Linux build's bin/resources-server.
# WINDOWS_BUILD_DIR: the cross builds' folder (default build-windows), with a
#   folder per architecture (i686/, x86_64/) and the wine prefix (wine/).
# QUORVEL_WINDOWS_CACHE: where the dependencies are cached (build-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/packages.sh
ensure_packages "${WINDOWS_PACKAGES[@]}"
linux_build=$(cd "${1:?usage: scripts/windows/test.sh LINUX_BUILD_DIR}" && pwd)
root=${WINDOWS_BUILD_DIR:-build-windows}
jobs=${BUILD_JOBS:-$(nproc)}
architectures=(i686 x86_64)
declare -A deps_of
mkdir -p "$root"
root=$(cd "$root" && pwd)

timings=()
lap() { timings+=("$1 $(($(date +%s) - lap_start)) s"); lap_start=$(date +%s); }
lap_start=$(date +%s)
started=$lap_start

for arch in "${architectures[@]}"; do
  echo "== Windows dependencies ($arch)"
  deps=$(QUORVEL_WINDOWS_JOBS=${QUORVEL_WINDOWS_JOBS:-$jobs} scripts/windows/build-deps.sh "$arch" | tail -n 1)
  deps_of[$arch]=$deps
  lap "dependencies-$arch"
  build="$root/$arch"
  echo "== Windows build $arch (dependencies in $deps)"
  # Packages found in another dependency folder stay cached: start afresh.
  if ! grep -qxF "QUORVEL_WINDOWS_DEPS:PATH=$deps" "$build/CMakeCache.txt" 2>/dev/null; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake" \
    -DQUORVEL_WINDOWS_DEPS:PATH="$deps" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$jobs"
  lap "build-$arch"
done

# One wine prefix for both builds, 64-bit with WoW64 as Windows ships, made
# once, for a user whose name is not ASCII (its profile, Downloads and
# temporary folders carry it), and set to report Windows 10.
# The C locale gives wine the ANSI code page 1252, which lacks the Polish,
# Cyrillic and Chinese names the tests use: they show that no path goes
# through it.
export WINEPREFIX="$root/wine" WINEDEBUG=-all WINEARCH=win64 USER=zoë LOGNAME=zoë LANG=C.UTF-8
unset LC_ALL
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== wine prefix $WINEPREFIX"
  xvfb-run -a bash -c 'wineboot -i >/dev/null 2>&1; wine reg add "HKCU\\Software\\Wine" /v Version /d win10 /f >/dev/null 2>&1; wineserver -w'
  # wine links the profile's Desktop, Documents, Downloads, ... to the Unix
  # home folder; the tests get folders of the prefix's own instead.
  for folder in "$WINEPREFIX/drive_c/users/$USER"/*; do
    if [ -L "$folder" ]; then rm "$folder" && mkdir "$folder"; fi
  done
fi
lap "wine-prefix"

echo "== Windows tests under wine ($WINEPREFIX)"
status=0
# Every wine process of the stage runs under one display and one wine server,
# which stays up meanwhile; its services start first, with no pipe of a test
# open, so that no test's output waits for them.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  root=$1 jobs=$2 linux_build=$3 package_deps=$4
  wineserver -p
  trap "wineserver -k 2>/dev/null || true" EXIT
  wine cmd /c exit </dev/null >/dev/null 2>&1
  status=0
  ctest --test-dir "$root/i686" -j "$jobs" --timeout 300 --output-on-failure || status=$?
  for arch in i686 x86_64; do
    echo "== end to end, $arch"
    scripts/windows/end-to-end.sh "$root/$arch" "$linux_build" || status=$?
  done
  scripts/windows/launchers.sh "$root/i686" "$linux_build" || status=$?
  echo "== Windows package"
  BUILD_JOBS=$jobs tests/packaging/check_windows_package.sh i686 "$package_deps" "$root/package-i686" ||
    status=$?
  exit $status' _ "$root" "$jobs" "$linux_build" "${deps_of[i686]}" || status=$?
lap "tests"
echo "Windows stage: ${timings[*]}; total $(($(date +%s) - started)) s"
exit $status
