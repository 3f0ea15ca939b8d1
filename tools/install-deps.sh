#!/usr/bin/env bash
# Installs the Debian packages Compactador needs, by purpose:
#   install-deps.sh run       what building and starting the window needs (tools/run.sh)
#   install-deps.sh package   that, plus what making the release packages needs (tools/package.sh)
#   install-deps.sh test      everything: that, plus what the tests need (tools/test.sh)
#   install-deps.sh           the same as test
#   install-deps.sh --list run|package|test
#                             print that purpose's own list, one package a line, and install nothing
set -euo pipefail

# Building and starting the window: a compiler, CMake, Ninja, pkg-config, zlib, the faster
# codecs, Qt 6 Widgets with its X11 platform plugin and the cursor library that plugin loads,
# and a font to draw with.
RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libdeflate-dev libisal-dev
  qt6-base-dev qt6-qpa-plugins libxcursor1 fonts-dejavu-core
)

# Making the release packages: the .deb's dependencies (dpkg-shlibdeps, which CPack runs
# through file), the Windows programs' cross compilers and zlib, and zip for their archives.
PACKAGE_PACKAGES=(
  dpkg-dev file zip
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
)

# The tests: clang for the sanitizer builds (its runtime library package is added below, by
# clang's version), GoogleTest for the host and, as sources, for the cross builds, the peer
# ZIP tools, strace (the order of an install's flushes), Wine, and an X server with the tools that look at its windows and take pictures.
TEST_PACKAGES=(
  clang libgtest-dev googletest
  unzip p7zip-full libarchive-tools python3 time strace
  xvfb xauth x11-apps x11-utils imagemagick fonts-wine
  wine64 wine
)

purpose=${1:-test}
if [ "$purpose" = --list ]; then
  case "${2:-}" in
    run) printf '%s\n' "${RUN_PACKAGES[@]}" ;;
    package) printf '%s\n' "${PACKAGE_PACKAGES[@]}" ;;
    test) printf '%s\n' "${TEST_PACKAGES[@]}" ;;
    *) echo "usage: $0 --list run|package|test" >&2; exit 2 ;;
  esac
  exit 0
fi
case "$purpose" in
  run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
  package) PACKAGES=("${RUN_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}") ;;
  test) PACKAGES=("${RUN_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: $0 [run|package|test] | --list run|package|test" >&2; exit 2 ;;
esac

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
UPDATED=""
install_missing() {
  local package missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  if [ -z "$UPDATED" ]; then
    $SUDO apt-get update
    UPDATED=yes
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
}

install_missing "${PACKAGES[@]}"

# libdeflate for the Windows programs: Debian has no MinGW build of it, so its source
# package is fetched into build/deps/ (outside the source tree), at the version of the
# host's libdeflate-dev, and the Windows builds compile it (cmake/windows_libdeflate.cmake).
# The archive's source index is added when the machine has none.
fetch_libdeflate_source() {
  local root deps version upstream suite
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  deps="$root/build/deps"
  version=$(dpkg-query -W -f='${Version}' libdeflate-dev)
  upstream=${version#*:}
  upstream=${upstream%-*}
  [ -f "$deps/libdeflate_$upstream.orig.tar.gz" ] && return 0
  if ! grep -Eqs '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/*; then
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\n' \
      "$suite" "$suite" | $SUDO tee /etc/apt/sources.list.d/compactador-sources.sources >/dev/null
    $SUDO apt-get update
  fi
  mkdir -p "$deps"
  echo "Fetching libdeflate $version's source into $deps"
  (cd "$deps" && apt-get source --download-only "libdeflate=$version")
}
if [ "$purpose" != run ]; then
  fetch_libdeflate_source
fi

# The sanitizers' runtime comes in a package named after clang's major version
# (libclang-rt-14-dev with Debian 12's clang 14): asked of the clang just installed, so
# that the script follows whichever release it runs on.
if [ "$purpose" = test ]; then
  clang_major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\)\..*/\1/p' | head -n 1)
  if [ -z "$clang_major" ]; then
    echo "error: cannot tell clang's version from: $(clang --version | head -n 1)" >&2
    exit 1
  fi
  install_missing "libclang-rt-$clang_major-dev"
fi
