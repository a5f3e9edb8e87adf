#!/bin/bash
# Builds the Windows dependencies (OpenSSL, Poco, Boost.filesystem, libpng,
# libjpeg-turbo) static with MinGW-w64 from Debian's source packages, into a
# cache folder outside the checkout keyed by the architecture, the source
# versions, the toolchain and this recipe. A complete cache is reused; the
# prefix is printed last.
#
#   scripts/windows/build-deps.sh [i686|x86_64]     (default x86_64)
#
# QUORVEL_WINDOWS_CACHE: cache root (default /var/cache/quorvel/windows-deps)
# QUORVEL_WINDOWS_JOBS:  parallel jobs (default: the number of cores)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
cache="${QUORVEL_WINDOWS_CACHE:-/var/cache/quorvel/windows-deps}"
jobs="${QUORVEL_WINDOWS_JOBS:-$(nproc)}"
arch="${1:-x86_64}"
case "$arch" in
  i686) openssl_target=mingw ;;
  x86_64) openssl_target=mingw64 ;;
  *) echo "usage: scripts/windows/build-deps.sh [i686|x86_64]" >&2; exit 2 ;;
esac
mingw=$arch-w64-mingw32
# Debian spells the architecture with a hyphen in its package names.
mingw_package=${arch//_/-}
toolchain="$root/cmake/mingw-w64-$arch.cmake"
sources=(openssl poco boost1.74 libpng1.6 libjpeg-turbo)

log() { echo "[windows-deps] $*" >&2; }

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9

# A private apt list with deb-src lines for the machine's own Debian sources;
# the machine's apt configuration stays untouched. The security archive is left
# out: its source pool is not reachable from every mirror, while its index is.
apt_dir="$cache/apt"
mkdir -p "$apt_dir/lists/partial"
write_source_list() {
  local list="$apt_dir/sources.list" file
  : >"$list.new"
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # deb822 stanzas of Debian's archive: Types, URIs, Suites, Components.
    awk -v out="$list.new" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && signed ~ /debian-archive-keyring/)
          for (u in uris) for (s in suites) if (suites[s] !~ /-security$/)
            print "deb-src [signed-by=" signed "] " uris[u] " " suites[s] " " comps >> out
        types = ""; signed = ""; comps = ""; delete uris; delete suites
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^Types:/ { types = substr($0, 7) }
      /^URIs:/ { for (i = 2; i <= NF; i++) uris[i] = $i }
      /^Suites:/ { for (i = 2; i <= NF; i++) suites[i] = $i }
      /^Components:/ { comps = substr($0, 13) }
      /^Signed-By:/ { signed = $2 }
      END { flush() }' "$file"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    # One-line entries of Debian's archive.
    grep -v -E '^[^#]*[ \t][a-z]+-security[ \t]' "$file" |
      sed -n -E 's%^deb[ \t]+(\[[^]]*\][ \t]+)?([a-z]+://[^ \t]*debian[^ \t]*[ \t].*)$%deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] \2%p' >>"$list.new"
  done
  if [ ! -s "$list.new" ]; then
    log "no Debian apt source found in /etc/apt"
    exit 1
  fi
  mv "$list.new" "$list"
}
apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=/nonexistent"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Get::List-Cleanup=0 -o APT::Sandbox::User=root)
write_source_list
mkdir -p "$apt_dir/cache/archives/partial"
if ! apt-get "${apt_opts[@]}" -qq update >&2; then
  if ls "$apt_dir/lists/"*Sources* >/dev/null 2>&1; then
    log "apt update failed; using the source lists fetched before"
  else
    log "apt update failed and no source lists are cached"
    exit 1
  fi
fi

# The version apt would fetch, read from the name of its .dsc file.
source_version() {
  apt-get "${apt_opts[@]}" -qq source --print-uris "$1" 2>/dev/null |
    sed -n -E "s/^'[^']*' ${1}_([^ ]*)\\.dsc .*/\\1/p" | head -n 1
}
key_text="arch=$arch"$'\n'
for name in "${sources[@]}"; do
  version="$(source_version "$name")"
  [ -n "$version" ] || { log "no source package $name"; exit 1; }
  key_text+="$name=$version"$'\n'
done
package_version() { dpkg-query -W -f='${Version}' "$1"; }
key_text+="toolchain=$("$mingw-g++-posix" -dumpfullversion) $(package_version "g++-mingw-w64-$mingw_package-posix") $(package_version "mingw-w64-$mingw_package-dev")"$'\n'
key_text+="zlib=$(package_version libz-mingw-w64-dev)"$'\n'
key_text+="recipe=$(find "$0" "$toolchain" "$root/cmake/mingw-w64.cmake" "$here/deps" -type f | LC_ALL=C sort | xargs cat | sha256sum | cut -c1-16)"$'\n'
key="$(printf '%s' "$key_text" | sha256sum | cut -c1-16)"
prefix="$cache/$key"

if [ -f "$prefix/.complete" ]; then
  log "reusing $prefix"
  echo "$prefix"
  exit 0
fi

log "building into $prefix with $jobs jobs:"
printf '%s' "$key_text" | sed 's/^/    /' >&2
rm -rf "$prefix" "$prefix.work"
mkdir -p "$prefix" "$prefix.work/src"
printf '%s' "$key_text" >"$prefix/versions.txt"
work="$prefix.work"
timings="$prefix/timings.txt"

# Each step writes its output to a log of its own, shown when the step fails.
timed() {
  local label="$1" start end
  shift
  start=$(date +%s)
  if ! ("$@") >"$work/$label.log" 2>&1; then
    tail -n 40 "$work/$label.log" >&2
    log "$label failed; its log: $work/$label.log"
    exit 1
  fi
  end=$(date +%s)
  log "$label: $((end - start)) s"
  echo "$label $((end - start)) s (-j$jobs)" >>"$timings"
}

# apt checks the downloads against the signed index; dpkg-source unpacks them
# with Debian's patches applied (it cannot check the inline signatures without
# Debian's keyring of maintainers, hence its notes go to a log).
fetch() {
  local name dsc
  mkdir -p "$cache/downloads"
  cd "$cache/downloads"
  for name in "${sources[@]}"; do
    apt-get "${apt_opts[@]}" -qq source --download-only "$name" >&2
  done
  cd "$work/src"
  for name in "${sources[@]}"; do
    dsc="$cache/downloads/${name}_$(sed -n "s/^$name=//p" "$prefix/versions.txt").dsc"
    dpkg-source -x --skip-debianization "$dsc"
  done
}

# The folder dpkg-source unpacked for a source package.
src_of() { find "$work/src" -maxdepth 1 -type d -name "$1-*" | head -n 1; }

cmake_cross() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUORVEL_WINDOWS_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
}

build_openssl() {
  local src
  src="$(src_of openssl)"
  cd "$src"
  # no-autoload-config: the compiled-in OPENSSLDIR is a drive-relative path on
  # Windows that any user could create, so no configuration is read from it.
  ./Configure "$openssl_target" --cross-compile-prefix="$mingw-" --prefix="$prefix" --libdir=lib \
    no-shared no-tests no-module no-dso no-autoload-config
  make -s -j"$jobs" build_libs
  make -s install_dev
}

build_poco() {
  local src
  src="$(src_of poco)"
  # MinGW's headers are lower-case on a case-sensitive file system.
  sed -i -e 's/<Winsock2.h>/<winsock2.h>/; s/<Iphlpapi.h>/<iphlpapi.h>/' \
    "$src/Foundation/include/Poco/UnWindows.h"
  # Some of expat's sources read MinGW's <windows.h>, whose FASTCALL is
  # __fastcall on 32-bit Windows, and others do not: one calling convention
  # for all of them, expat's own default.
  sed -i -e '0,/^#ifndef FASTCALL/s//#ifdef __MINGW32__\n#  undef FASTCALL\n#endif\n&/' \
    "$src/XML/src/internal.h"
  # MinGW's <wincrypt.h> defines TIMESTAMP_REQUEST, an enumerator name here.
  sed -i -e '0,/^namespace Poco/s//#if defined(__MINGW32__) \&\& defined(TIMESTAMP_REQUEST)\n#undef TIMESTAMP_REQUEST\n#endif\n\n&/' \
    "$src/Net/include/Poco/Net/ICMPv4PacketImpl.h"
  local off=(MONGODB REDIS PDF DATA DATA_SQLITE
    DATA_MYSQL DATA_POSTGRESQL DATA_ODBC SEVENZIP APACHECONNECTOR CPPPARSER ENCODINGS
    ENCODINGS_COMPILER PAGECOMPILER PAGECOMPILER_FILE2PAGE POCODOC TESTS NETSSL_WIN
    ACTIVERECORD ACTIVERECORD_COMPILER JWT)
  local on=(FOUNDATION NET CRYPTO NETSSL ZIP JSON UTIL XML)
  local flags=() option
  for option in "${off[@]}"; do flags+=("-DENABLE_$option=OFF"); done
  for option in "${on[@]}"; do flags+=("-DENABLE_$option=ON"); done
  mkdir -p "$work/poco-build"
  cd "$work/poco-build"
  # One translation unit per target saves most of the compile time; Foundation's
  # sources clash when concatenated, so it alone is built file by file.
  cmake_cross "$src" "${flags[@]}" -DCMAKE_UNITY_BUILD=ON \
    -DCMAKE_PROJECT_INCLUDE="$here/deps/poco-unity.cmake" \
    -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON
  ninja -j"$jobs" install
}

build_boost() {
  local src dir
  src="$(src_of boost1.74)"
  mkdir -p "$prefix/include"
  for dir in "$src"/libs/*/include "$src"/libs/numeric/*/include; do
    [ -d "$dir/boost" ] && cp -a "$dir/boost" "$prefix/include/"
  done
  mkdir -p "$work/boost-build"
  cd "$work/boost-build"
  cmake_cross "$here/deps/boost-filesystem" -DBOOST_SOURCE="$src"
  ninja -j"$jobs" install
}

build_png() {
  local src
  src="$(src_of libpng1.6)"
  mkdir -p "$work/png-build"
  cd "$work/png-build"
  cmake_cross "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_USE_STATIC_LIBS=ON
  ninja -j"$jobs" install
}

build_jpeg() {
  local src
  src="$(src_of libjpeg-turbo)"
  mkdir -p "$work/jpeg-build"
  cd "$work/jpeg-build"
  cmake_cross "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DCMAKE_ASM_NASM_COMPILER=nasm
  ninja -j"$jobs" install
  # JUCE reads the library's internal declarations too (JPEG_INTERNALS).
  cp "$src/jpegint.h" "$prefix/include/"
  # JUCE includes jpeglib.h inside a namespace of its own after <windows.h>
  # (whose rpcndr.h declares "boolean" globally): declare it there as well.
  sed -i -e '/^#ifndef __RPCNDR_H__/{N;N;s/#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
    "$prefix/include/jconfig.h"
  grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h"
}

start=$(date +%s)
timed fetch fetch
timed openssl build_openssl
timed boost build_boost
timed libpng build_png
timed libjpeg build_jpeg
timed poco build_poco
end=$(date +%s)
echo "total $((end - start)) s (-j$jobs)" >>"$timings"
log "done in $((end - start)) s"
rm -rf "$work"
touch "$prefix/.complete"
echo "$prefix"
