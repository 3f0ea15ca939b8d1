#!/usr/bin/env bash
# Checks the release packages that tools/package.sh made in a folder (dist/ by default):
# SHA256SUMS holds the four packages and matches them; the .deb, unpacked into a scratch root
# (dpkg -x), holds both programs, the desktop entry, the icons and the copyright file, declares
# its library dependencies, and its compactador-cli --version prints the project's version; the
# .tar.gz holds the same tree, programs only; each Windows .zip holds both programs, the text
# on how to use them and the licence notices, its compactador.exe carries the version in its
# version resource, and its compactador-cli.exe --version prints the version under Wine (the
# i686 one where this machine has 32-bit Wine).
#   check-packages.sh [DIST] [BUILD]   BUILD: a configured build folder to read the version from
set -euo pipefail
cd "$(dirname "$0")/.."

DIST=${1:-dist}
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "${2:-build/release}/CMakeCache.txt")
WINE64=$(command -v wine64 || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
SCRATCH=$(mktemp -d)
cleanup() {
  local prefix
  for prefix in "$SCRATCH"/prefix-*; do
    [ -d "$prefix" ] && WINEPREFIX="$prefix" "$WINESERVER" -k 2>/dev/null || true
  done
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
fail() { echo "error: $*" >&2; exit 1; }
[ -n "$VERSION" ] || fail "no project version in ${2:-build/release}/CMakeCache.txt"

DEB=compactador_${VERSION}_$(dpkg --print-architecture).deb
TARBALL=compactador-$VERSION-linux-$(uname -m).tar.gz
ZIPS=(compactador-$VERSION-windows-x86_64.zip compactador-$VERSION-windows-i686.zip)

echo "== packages of version $VERSION in $DIST =="
[ -f "$DIST/SHA256SUMS" ] || fail "no $DIST/SHA256SUMS"
diff <(printf '%s\n' "$DEB" "$TARBALL" "${ZIPS[@]}" | sort) <(awk '{ print $2 }' "$DIST/SHA256SUMS" | sort) >/dev/null ||
  fail "SHA256SUMS should list exactly $DEB, $TARBALL and ${ZIPS[*]}; it lists: $(awk '{ print $2 }' "$DIST/SHA256SUMS" | xargs)"
(cd "$DIST" && sha256sum --quiet -c SHA256SUMS) || fail "a package does not match SHA256SUMS"

expect_version() {
  local what=$1 output=$2
  [ "$(tr -d '\r' <<<"$output")" = "compactador-cli $VERSION" ] ||
    fail "$what --version printed \"$output\", not \"compactador-cli $VERSION\""
  echo "$what --version: $VERSION"
}

# Both programs and their files, under the root the package installs to.
LINUX_FILES=(bin/compactador bin/compactador-cli share/applications/compactador.desktop
  share/icons/hicolor/48x48/apps/compactador.png share/doc/compactador/copyright)
expect_tree() {
  local what=$1 root=$2 file
  for file in "${LINUX_FILES[@]}"; do
    [ -f "$root/$file" ] || fail "$what has no $file"
  done
  [ -x "$root/bin/compactador" ] && [ -x "$root/bin/compactador-cli" ] || fail "$what: the programs are not executable"
  if find "$root" -type f \( -name '*.cpp' -o -name '*.h' -o -name 'CMakeLists.txt' \) | grep -q .; then
    fail "$what holds sources"
  fi
}

[ "$(dpkg-deb -f "$DIST/$DEB" Package)" = compactador ] || fail "$DEB is not the package compactador"
[ "$(dpkg-deb -f "$DIST/$DEB" Version)" = "$VERSION" ] || fail "$DEB has version $(dpkg-deb -f "$DIST/$DEB" Version)"
depends=$(dpkg-deb -f "$DIST/$DEB" Depends)
for library in libc6 libqt6widgets6 zlib1g qt6-qpa-plugins; do
  grep -q "\(^\|, \)$library\( \|,\|$\)" <<<"$depends" || fail "$DEB does not depend on $library: $depends"
done
dpkg -x "$DIST/$DEB" "$SCRATCH/deb"
expect_tree "$DEB" "$SCRATCH/deb/usr"
expect_version "$DEB's compactador-cli" "$("$SCRATCH/deb/usr/bin/compactador-cli" --version)"

mkdir "$SCRATCH/tarball"
tar -xzf "$DIST/$TARBALL" -C "$SCRATCH/tarball"
expect_tree "$TARBALL" "$SCRATCH/tarball/${TARBALL%.tar.gz}"
expect_version "$TARBALL's compactador-cli" "$("$SCRATCH/tarball/${TARBALL%.tar.gz}/bin/compactador-cli" --version)"

# Runs a Windows console program under Wine in a prefix of the architecture's own.
run_under_wine() {
  local arch=$1 program=$2 wine=$WINE64
  shift 2
  export WINEPREFIX="$SCRATCH/prefix-$arch" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ "$arch" = i686 ]; then
    export WINEARCH=win32
    wine=$(command -v wine)
  else
    export WINEARCH=win64
  fi
  [ -d "$WINEPREFIX" ] || "$wine" wineboot --init >/dev/null 2>&1
  "$wine" "$program" "$@"
}

for zip in "${ZIPS[@]}"; do
  arch=${zip%.zip}
  arch=${arch##*-}
  folder="$SCRATCH/${zip%.zip}"
  unzip -q "$DIST/$zip" -d "$SCRATCH"
  for file in compactador.exe compactador-cli.exe README.txt licenses/zlib.txt licenses/mingw-w64-runtime.txt \
      licenses/gcc-runtime.txt; do
    [ -f "$folder/$file" ] || fail "$zip has no ${zip%.zip}/$file"
  done
  # The window takes no command line: its version is read from its version resource.
  resources=$("$arch-w64-mingw32-windres" -i "$folder/compactador.exe" -O rc)
  IFS=. read -r major minor patch <<<"$VERSION"
  grep -q "^ FILEVERSION $major, $minor, $patch, 0$" <<<"$resources" &&
    grep -q "VALUE \"FileVersion\", \"$VERSION\"" <<<"$resources" &&
    grep -q "VALUE \"ProductVersion\", \"$VERSION\"" <<<"$resources" ||
    fail "$zip: compactador.exe does not carry version $VERSION in its version resource"
  echo "$zip: compactador.exe's version resource: $VERSION"
  if [ "$arch" = i686 ] && [ ! -e /usr/lib/i386-linux-gnu/wine ]; then
    echo "$zip: compactador-cli.exe not run (no 32-bit Wine on this machine)"
    continue
  fi
  expect_version "$zip's compactador-cli.exe" "$(run_under_wine "$arch" "$folder/compactador-cli.exe" --version)"
done
echo "The packages are complete"
