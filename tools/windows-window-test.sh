#!/usr/bin/env bash
# The Windows window under Wine in a virtual X server: win32_window_test.exe starts
# compactador.exe and drives it through Win32 messages and real key presses and clicks
# (look, focus, fonts, a pack, an error box, a cancelled pack, the keyboard through the tab
# stops, work and every box and dialog, the unpack through the fixed paths on drive D:, captions
# against their controls at 96, 120, 144 and 192 DPI); this script
# prepares the files it works on, answers its requests for screen pictures, and checks the
# archive the window made with Python's zipfile.
# Usage: windows-window-test.sh WINE BUILD-FOLDER D-FOLDER  (D-FOLDER is drive D: of the prefix)
# With WINDOW_SCREENSHOTS set to a folder, the pictures (idle window, strip at work) go there.
set -euo pipefail
WINE=$1 BUILD=$2 D=$3
export LC_ALL=C.UTF-8 TZ=UTC
WORK="$D/window"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Wine has no Tahoma of its own and does not load the folder of Debian's fonts-wine.
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf /usr/share/wine/fonts/marlett.ttf \
  "$WINEPREFIX/drive_c/windows/Fonts/"

# The files the window works on.
chmod -R u+w "$WORK" "$D/Vordanquelix" 2>/dev/null || true
rm -rf "$WORK" "$D/Vordanquelix"
mkdir -p "$WORK/src" "$WORK/big" "$WORK/cancel" "$D/Vordanquelix/Update"
printf 'alpha\n' >"$WORK/src/a.txt"
head -c 70000 /dev/urandom >"$WORK/src/b.bin"
# The pack to cancel: 4 GiB - 1 of zeros, a sparse file (no disk, nothing to generate),
# seconds of work on any machine and still an archive without ZIP64.
truncate -s $((4 * 1024 * 1024 * 1024 - 1)) "$WORK/big/big.bin"
python3 - "$WORK/cancel/old.zip" "$D/Vordanquelix/Update/Balomix.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as old:
    old.writestr("old.txt", "the archive before the cancelled pack\n")
def add(archive, name, data, attributes):
    info = zipfile.ZipInfo(name, (2019, 6, 1, 12, 34, 56))
    info.create_system = 0  # MS-DOS attributes
    info.external_attr = attributes
    info.compress_type = zipfile.ZIP_DEFLATED
    archive.writestr(info, data)
with zipfile.ZipFile(sys.argv[2], "w") as update:
    add(update, "leia-me.txt", b"leia-me\n", 0x20)
    add(update, "sub/dados.bin", bytes(i % 256 for i in range(1024)), 0x21)
    add(update, "oculto.txt", b"oculto\n", 0x22)
PY
# An update of many small files, which the test puts in place of the fixed update archive:
# its install moves files into place long enough to be watched with "Cancelar" greyed.
python3 - "$WORK/many.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as many:
    for i in range(600):
        many.writestr(f"muitos/{i // 100}/{i:03}.txt", f"{i}\n")
PY

DISPLAY_FILE=$(mktemp)
# A screen that holds the window at 192 DPI (1310 x 796 and its frame).
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$DISPLAY_FILE" >/dev/null 2>&1 &
XVFB=$!
WATCHER=""
cleanup() {
  [ -n "$WATCHER" ] && kill "$WATCHER" 2>/dev/null || true
  kill "$XVFB" 2>/dev/null || true
  rm -f "$DISPLAY_FILE"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$DISPLAY_FILE" ] && break; sleep 0.1; done
[ -s "$DISPLAY_FILE" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$DISPLAY_FILE")"

# A Wine server still running from the programs before (started without an X display) keeps
# a desktop that cannot show windows, and every window would fail to open: stop it and wait,
# so that the window's programs start a desktop on this X server.
WINESERVER=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver)}
"$WINESERVER" -k 2>/dev/null || true
"$WINESERVER" -w 2>/dev/null || true

# Answers the test's requests for pictures: NAME-shown asks, NAME-taken answers.
answer_pictures() {
  local name
  while :; do
    for name in idle strip; do
      if [ -e "$WORK/$name-shown" ] && [ ! -e "$WORK/$name-taken" ]; then
        [ -n "${WINDOW_SCREENSHOTS:-}" ] && import -window root "$WINDOW_SCREENSHOTS/win32-$name.png" 2>/dev/null
        : >"$WORK/$name-taken"
      fi
    done
    sleep 0.1
  done
}
answer_pictures &
WATCHER=$!

program=$("$WINE" winepath -w "$BUILD/app/win32/compactador.exe" 2>/dev/null | tr -d '\r')
driver=$BUILD/tests/win32_window_test.exe
log=$(mktemp)
# Only Wine's own start-up failure may be met with one more run.
if ! "$WINE" "$driver" "$program" 'D:\window' 2>&1 | tee "$log"; then
  if grep -q "wine client error" "$log" && ! grep -q "^\[==========\]" "$log"; then
    echo "== the window test was dropped by Wine as it started: once more =="
    "$WINE" "$driver" "$program" 'D:\window' || { rm -f "$log"; fail "the window test"; }
  else
    rm -f "$log"
    fail "the window test"
  fi
fi
rm -f "$log"

echo "-- the archive packed through the window, read by Python's zipfile"
python3 - "$WORK/packed.zip" "$WORK/src" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    assert archive.testzip() is None, "a damaged entry"
    names = [info.filename for info in archive.infolist()]
    assert names == ["a.txt", "b.bin"], names
    for name in names:
        with open(os.path.join(sys.argv[2], name), "rb") as source:
            assert archive.read(name) == source.read(), name
        assert archive.getinfo(name).compress_type == zipfile.ZIP_DEFLATED, name
PY
# The window at other DPIs: controls scaled from their designed places, the labels' and
# buttons' captions whole. Wine reads the DPI from the prefix's registry as it starts.
set_dpi() {
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
}
for dpi in 120 144 192; do
  echo "-- the window at $dpi DPI"
  set_dpi "$dpi"
  WINDOW_TEST_DPI=$dpi "$WINE" "$driver" "$program" 'D:\window' --gtest_filter='WindowAtDpi.*' ||
    { set_dpi 96; fail "the window at $dpi DPI"; }
done
set_dpi 96
echo "window test passed"
