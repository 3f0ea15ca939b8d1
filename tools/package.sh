#!/usr/bin/env bash
# Makes the release packages in dist/, named with the project's version (project(VERSION) in
# CMakeLists.txt):
#   compactador_<version>_amd64.deb            the window, compactador-cli, the desktop entry,
#                                              the icons, the copyright file (CPack, its
#                                              dependencies found by dpkg-shlibdeps)
#   compactador-<version>-linux-x86_64.tar.gz  the same installed tree (bin/, share/)
#   compactador-<version>-windows-x86_64.zip   the portable Windows programs, a short text on
#   compactador-<version>-windows-i686.zip     how to use them, and the notices of the libraries
#                                              built into them
#   SHA256SUMS                                 for those four files
# It builds what it needs in build/package-linux and build/package-windows-<arch> (Release,
# without the test suites and the tests' hooks). The test command, which has built every
# program already, points it elsewhere:
#   PACKAGE_LINUX_BUILD=DIR        the Linux programs from this configured build folder (with
#                                  the window); only its missing targets are built
#   PACKAGE_WINDOWS_BUILDS=PREFIX  the Windows programs as built in PREFIX-x86_64, PREFIX-i686
#   PACKAGE_BUILD_ROOT=PREFIX      own build folders PREFIX-linux, ... (build/package)
#   DIST_DIR=DIR                   the packages go there instead of dist/
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc)}
DIST=${DIST_DIR:-dist}
ROOT=${PACKAGE_BUILD_ROOT:-build/package}
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT

bash tools/install-deps.sh package

project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

# Linux: the programs, then cpack with the build's own package settings (cmake/packaging.cmake).
LINUX=${PACKAGE_LINUX_BUILD:-$ROOT-linux}
if [ -z "${PACKAGE_LINUX_BUILD:-}" ]; then
  cmake -S . -B "$LINUX" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCOMPACTADOR_BUILD_TESTS=OFF -DCOMPACTADOR_BUILD_GUI=ON -DCOMPACTADOR_SANITIZE=OFF -DCOMPACTADOR_TSAN=OFF \
    -DCOMPACTADOR_FUZZ=OFF -DCOMPACTADOR_TEST_HOOKS=OFF
fi
cmake --build "$LINUX" -j "$JOBS" --target compactador compactador-cli
VERSION=$(project_version "$LINUX")
[ -n "$VERSION" ] || { echo "error: no project version in $LINUX/CMakeCache.txt" >&2; exit 1; }
DEB=compactador_${VERSION}_$(dpkg --print-architecture).deb
TARBALL=compactador-$VERSION-linux-$(uname -m).tar.gz
echo "== Linux packages of Compactador $VERSION from $LINUX =="
cpack --config "$LINUX/CPackConfig.cmake" -B "$SCRATCH/cpack"
mkdir -p "$DIST"
for package in "$DEB" "$TARBALL"; do
  [ -f "$SCRATCH/cpack/$package" ] || { echo "error: cpack made no $package" >&2; exit 1; }
  mv -f "$SCRATCH/cpack/$package" "$DIST/"
done

# Copies a library's licence notice into the folder of notices, with Windows line ends.
notice() {
  local source=$1 target=$2
  [ -f "$source" ] || { echo "error: no licence notice at $source" >&2; exit 1; }
  sed 's/\r*$/\r/' "$source" >"$target"
}

# Windows: each architecture's two programs in a folder of their own, zipped.
ZIPS=()
for arch in x86_64 i686; do
  if [ -n "${PACKAGE_WINDOWS_BUILDS:-}" ]; then
    build=$PACKAGE_WINDOWS_BUILDS-$arch
  else
    build=$ROOT-windows-$arch
    cmake --preset "windows-$arch" -B "$build" -DCOMPACTADOR_BUILD_TESTS=OFF -DCOMPACTADOR_TEST_HOOKS=OFF
    cmake --build "$build" -j "$JOBS" --target compactador compactador-cli
  fi
  if [ "$(project_version "$build")" != "$VERSION" ]; then
    echo "error: $build holds version $(project_version "$build"), the Linux build $VERSION" >&2
    exit 1
  fi
  name=compactador-$VERSION-windows-$arch
  folder="$SCRATCH/$name"
  mkdir -p "$folder/licenses"
  for program in app/win32/compactador.exe cli/compactador-cli.exe; do
    "$arch-w64-mingw32-strip" -o "$folder/$(basename "$program")" "$build/$program"
  done
  sed -e "s/@VERSION@/$VERSION/g" -e "s/@ARCH@/$arch/g" -e 's/\r*$/\r/' packaging/windows-readme.txt >"$folder/README.txt"
  # The programs link zlib, the MinGW-w64 runtime (with winpthreads) and GCC's runtime
  # (libgcc, libstdc++) statically; libdeflate where the cross build found it, which then
  # compiles that library's codec backend.
  gcc_arch=${arch/_/-}
  notice /usr/share/doc/libz-mingw-w64-dev/copyright "$folder/licenses/zlib.txt"
  notice "/usr/share/doc/mingw-w64-$gcc_arch-dev/copyright" "$folder/licenses/mingw-w64-runtime.txt"
  notice "/usr/share/doc/gcc-mingw-w64-$gcc_arch-posix-runtime/copyright" "$folder/licenses/gcc-runtime.txt"
  if grep -q 'codecs/backends/libdeflate_deflate\.cpp' "$build/build.ninja"; then
    notice /usr/share/doc/libdeflate-dev/copyright "$folder/licenses/libdeflate.txt"
  fi
  rm -f "$DIST/$name.zip"
  (cd "$SCRATCH" && TZ=UTC zip -q -X -r -9 "$OLDPWD/$DIST/$name.zip" "$name")
  ZIPS+=("$name.zip")
done

(cd "$DIST" && sha256sum "$DEB" "$TARBALL" "${ZIPS[@]}" >SHA256SUMS)
echo "== in $DIST =="
(cd "$DIST" && ls -l "$DEB" "$TARBALL" "${ZIPS[@]}" SHA256SUMS)
