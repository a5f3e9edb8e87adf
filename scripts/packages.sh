# Debian packages the project needs (compilers aside), and a function that
# installs the missing ones when run as root, or names them and stops.
UPDATER_PACKAGES=(
  cmake make g++ pkg-config googletest dpkg-dev
  libpoco-dev libboost-dev libboost-filesystem-dev libssl-dev openssl
  juce-modules-source libx11-dev libxtst-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libxext-dev libxcomposite-dev libfreetype-dev libfontconfig1-dev fonts-dejavu-core
  xvfb xauth x11-apps x11-utils x11-xserver-utils imagemagick nginx-light tinyproxy curl zip python3 python3-jsonschema iproute2 lintian
  chromium
)

# The Windows builds, 32-bit and 64-bit: MinGW-w64 (posix threads), the tools
# that build the dependencies from Debian's source packages, wine to run the
# programs (wine32 runs the 32-bit ones, with the i386 OpenGL libraries that
# its DXGI needs for a window; they are of the i386 architecture), and
# osslsigncode, which also signs the Windows package.
WINDOWS_PACKAGES=(
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  mingw-w64-tools libz-mingw-w64-dev nasm ninja-build dpkg-dev wine wine64
  wine32:i386 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386
  # Installers as vendors make them, built and signed at test time.
  nsis wixl osslsigncode
)

ensure_packages() {
  local missing=() package
  for package in "${UPDATER_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root (apt-get install ${missing[*]}) and run this again." >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  # Packages of the i386 architecture need dpkg to know it first.
  if [[ " ${missing[*]}" == *":i386"* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Runs a command with a display, starting Xvfb when there is none.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
  else
    xvfb-run -a -s "-screen 0 1280x800x24" "$@"
  fi
}
