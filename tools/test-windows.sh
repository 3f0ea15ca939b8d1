#!/usr/bin/env bash
# Cross-builds the engine, compactador.exe (the window), compactador-cli and the engine
# suites for Windows with MinGW-w64 through the windows-* CMake presets, checks that each
# program imports only system DLLs, and tests them under Wine: the suites, a round trip of
# compactador-cli (pack, list, test, unpack, the fixed update paths through a D: drive,
# attributes read back through Win32), an install killed at each of its steps and recovered,
# and the window driven in an X server (Xvfb). Both
# architectures are built; the x86_64 build always runs under 64-bit Wine, the i686 build
# only where this machine executes 32-bit programs. With WINDOW_SCREENSHOTS set to a
# folder, pictures of the idle window and of the progress strip at work are left there.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc)}
WINE64=$(command -v wine64 || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
SCRATCH=$(mktemp -d)
stop_wine_servers() {
  local prefix
  for prefix in "$SCRATCH"/prefix-*; do
    [ -d "$prefix" ] && WINEPREFIX="$prefix" "$WINESERVER" -k 2>/dev/null || true
  done
}
trap 'stop_wine_servers; chmod -R u+w "$SCRATCH"; rm -rf "$SCRATCH"' EXIT

build() {
  local arch=$1
  cmake --preset "windows-$arch"
  cmake --build --preset "windows-$arch" -j "$JOBS"
  check_imports "$arch" "build/windows-$arch/app/win32/compactador.exe"
  check_imports "$arch" "build/windows-$arch/cli/compactador-cli.exe"
}

# Each program is one file: it may import only DLLs that every Windows has.
SYSTEM_DLLS="kernel32 ntdll user32 gdi32 comctl32 comdlg32 shell32 advapi32 ole32 msvcrt"
check_imports() {
  local arch=$1 program=$2 dll
  for dll in $("$arch-w64-mingw32-objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z'); do
    case " $SYSTEM_DLLS " in
      *" ${dll%.dll} "*) ;;
      *) echo "error: $program imports $dll, which Windows does not ship" >&2; return 1 ;;
    esac
  done
  echo "$(basename "$program") ($arch): imports only system DLLs"
}

# True when the kernel runs a 32-bit x86 program: a tiny i386 ELF that exits with 0.
host_runs_i386() {
  local probe="$SCRATCH/i386-probe"
  python3 - "$probe" <<'PY'
import struct, sys
code = bytes([0xB8, 1, 0, 0, 0, 0x31, 0xDB, 0xCD, 0x80])  # exit(0) through int 0x80
base, header = 0x08048000, 52 + 32
elf = b"\x7fELF" + bytes([1, 1, 1]) + bytes(9)
elf += struct.pack("<HHIIIIIHHHHHH", 2, 3, 1, base + header, 52, 0, 0, 52, 32, 1, 0, 0, 0)
elf += struct.pack("<IIIIIIII", 1, 0, base, base, header + len(code), header + len(code), 5, 0x1000)
open(sys.argv[1], "wb").write(elf + code)
PY
  chmod +x "$probe"
  "$probe" 2>/dev/null
}

# One prefix and one drive D: per architecture: a prefix made by 64-bit Wine before 32-bit
# Wine was installed has no 32-bit system DLLs ("could not load kernel32.dll"), so the i686
# build runs in a 32-bit prefix of its own, and neither build meets the other's files.
start_wine() {
  local arch=$1 wine=$2
  export WINEPREFIX="$SCRATCH/prefix-$arch" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ "$arch" = i686 ]; then export WINEARCH=win32; else export WINEARCH=win64; fi
  # Dates and times are compared in UTC on both sides.
  export TZ=UTC
  if [ ! -d "$WINEPREFIX" ]; then
    "$wine" wineboot --init >/dev/null 2>&1
    mkdir -p "$SCRATCH/d-$arch"
    ln -sfn "$SCRATCH/d-$arch" "$WINEPREFIX/dosdevices/d:"
    # The running Wine server lists drives as they were at its start: restart it so that
    # GetLogicalDrives sees D: too. The old server must be gone before the next program
    # starts, so that none meets a server on its way out. (A persistent server, -p, would
    # keep Wine's own services alive holding ctest's output pipe, and ctest would wait on it.)
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
  fi
}

# Wine's server now and then drops a program as it starts ("wine client error"), before the
# suite prints anything of its own. Only a suite that failed that way runs once more (and
# fails the stage if it fails again); any other failure fails the stage at once.
run_suites_under_wine() {
  local build=$1 log failed suite
  log="$SCRATCH/ctest-$(basename "$build").log"
  if ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$JOBS" 2>&1 | tee "$log"; then
    return 0
  fi
  failed=$(sed -n 's/^[[:space:]]*[0-9]* - \([A-Za-z0-9_]*\) (.*)$/\1/p' "$log")
  [ -n "$failed" ] || return 1
  for suite in $failed; do
    if ! wine_dropped_at_start "$log" "$suite"; then
      echo "error: $suite failed under Wine" >&2
      return 1
    fi
  done
  for suite in $failed; do
    echo "== $suite was dropped by Wine as it started: once more =="
    ctest --test-dir "$build" --output-on-failure --no-tests=error -R "^$suite\$"
  done
}

# True when the suite's output in the ctest log holds Wine's start-up failure and none of
# GoogleTest's lines: the program was dropped before the suite began.
wine_dropped_at_start() {
  local log=$1 suite=$2 output
  output=$(awk -v name="$suite" '
    $0 ~ "Test +#[0-9]+: " name " " { inside = 1; next }
    inside && (/Test +#[0-9]+: / || /^ *Start +[0-9]+: / || /tests passed/) { inside = 0 }
    inside { print }' "$log")
  grep -q "wine client error" <<<"$output" && ! grep -q "^\[==========\]" <<<"$output"
}

run_under_wine() {
  local arch=$1 wine=$2
  start_wine "$arch" "$wine"
  echo "== Windows $arch: engine suites under $(basename "$wine") =="
  run_suites_under_wine "build/windows-$arch"
  echo "== Windows $arch: compactador-cli round trip under $(basename "$wine") =="
  bash tools/windows-cli-round-trip.sh "$wine" "build/windows-$arch/cli/compactador-cli.exe" "$SCRATCH/d-$arch"
  echo "== Windows $arch: an install killed at each of its steps, under $(basename "$wine") =="
  bash tools/windows-install-kill-sweep.sh "$wine" "build/windows-$arch/cli/compactador-cli.exe" "$SCRATCH/d-$arch"
  echo "== Windows $arch: the window under $(basename "$wine") in an X server =="
  bash tools/windows-window-test.sh "$wine" "build/windows-$arch" "$SCRATCH/d-$arch"
}

for arch in x86_64 i686; do
  echo "== Windows $arch: cross build =="
  build "$arch"
done

# 32-bit Wine pulls about 400 MB of i386 packages: installed only where it can run. A failed
# installation leaves the i686 build untested here, with the reason said, rather than failing.
has_wine32() { [ -e /usr/lib/i386-linux-gnu/wine ]; }
install_wine32() {
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "== Windows i686: this machine runs 32-bit programs; installing wine32:i386 =="
  $sudo dpkg --add-architecture i386 &&
    $sudo apt-get update &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends wine32:i386
}

run_under_wine x86_64 "$WINE64"
if ! host_runs_i386; then
  echo "Windows builds: x86_64 and i686 built; x86_64 ran under Wine; i686 not run (this machine does not execute 32-bit programs)"
elif ! has_wine32 && ! install_wine32; then
  echo "Windows builds: x86_64 and i686 built; x86_64 ran under Wine; i686 not run (installing 32-bit Wine, wine32:i386, failed)"
else
  run_under_wine i686 "$(command -v wine)"
  echo "Windows builds: x86_64 and i686 built; both ran under Wine"
fi
