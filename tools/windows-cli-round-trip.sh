#!/usr/bin/env bash
# The Windows compactador-cli under Wine, end to end: packs files that carry real Windows
# attributes and a name outside the ANSI code page, lists and tests the archive, unpacks
# it through the fixed update paths on drive D:, reads attributes back through Win32
# (attrib), unpacks an archive made by a peer tool, and refuses hostile names.
# Usage: windows-cli-round-trip.sh WINE CLI.exe D-FOLDER  (D-FOLDER is drive D: of the prefix)
set -euo pipefail
WINE=$1 CLI=$2 D=$3
export LC_ALL=C.UTF-8 TZ=UTC

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
cli() { "$WINE" "$CLI" "$@"; }
# The attribute letters attrib shows for a file (A, R, H, S), without blanks.
attributes_of() { "$WINE" attrib "$1" | tr -d '\r' | sed 's/ *[A-Za-z]:\\.*$//' | tr -d ' '; }
expect_equal() { [ "$1" = "$2" ] || fail "$3: expected '$2', got '$1'"; }
clear_folder() { chmod -R u+w "$1" 2>/dev/null || true; rm -rf "$1"; mkdir -p "$1"; }

SAMPLE_DATE="2019-06-01 12:34:56"
SAMPLE_SECONDS=$(date -d "$SAMPLE_DATE" +%s)
UNICODE_NAME="Relatório ☃.txt"
clear_folder "$D/src"
clear_folder "$D/Vordanquelix/Update"

echo "-- pack, list and test"
printf 'plain\n' >"$D/src/plain.txt"
printf 'relatório\n' >"$D/src/$UNICODE_NAME"
printf 'locked\n' >"$D/src/locked.txt"
printf 'secret\n' >"$D/src/hidden.txt"
touch -d "$SAMPLE_DATE" "$D/src/"*
"$WINE" attrib +r 'D:\src\locked.txt'
"$WINE" attrib +h 'D:\src\hidden.txt'
cli pack 'D:\Vordanquelix\Update\Balomix.zip' 'D:\src\plain.txt' "D:/src/$UNICODE_NAME" 'D:\src\locked.txt' 'D:\src\hidden.txt'
ARCHIVE="$D/Vordanquelix/Update/Balomix.zip"
unzip -tq "$ARCHIVE" >/dev/null || fail "unzip -t rejects the archive"
python3 - "$ARCHIVE" "$UNICODE_NAME" <<'PY' || fail "stored names or attributes"
import sys, zipfile
entries = {i.filename: i for i in zipfile.ZipFile(sys.argv[1]).infolist()}
expected = {"plain.txt": 0x20, sys.argv[2]: 0x20, "locked.txt": 0x21, "hidden.txt": 0x22}
assert list(entries) == list(expected), list(entries)
for name, attributes in expected.items():
    info = entries[name]
    assert info.create_system == 0 and info.external_attr == attributes, (name, hex(info.external_attr))
    assert info.date_time == (2019, 6, 1, 12, 34, 56), (name, info.date_time)
PY
listing=$(cli list 'D:\Vordanquelix\Update\Balomix.zip')
case "$listing" in *$'\r'*) fail "list writes CR LF" ;; esac
expect_equal "$(printf '%s\n' "$listing" | cut -f4 | sort -u)" "$SAMPLE_DATE" "list dates"
expect_equal "$(printf '%s\n' "$listing" | cut -f6 | sed -n 2p)" "$UNICODE_NAME" "list name"
expect_equal "$(cli test 'D:\Vordanquelix\Update\Balomix.zip' | tail -1 | tr -d '\r')" "No errors in 4 entries" "test"

echo "-- unpack the fixed update archive into D:\\Vordanquelix\\"
cli unpack
for name in plain.txt "$UNICODE_NAME" locked.txt hidden.txt; do
  cmp -s "$D/src/$name" "$D/Vordanquelix/$name" || fail "unpacked $name differs"
  expect_equal "$(stat -c %Y "$D/Vordanquelix/$name")" "$SAMPLE_SECONDS" "time of $name"
done
expect_equal "$(attributes_of 'D:\Vordanquelix\plain.txt')" "A" "attributes of plain.txt"
expect_equal "$(attributes_of 'D:\Vordanquelix\locked.txt')" "AR" "attributes of locked.txt"
expect_equal "$(attributes_of 'D:\Vordanquelix\hidden.txt')" "AH" "attributes of hidden.txt"
if errors=$(cli unpack 2>&1); then fail "a second unpack replaced a read-only file"; fi
case "$errors" in
  *'Cannot create file "D:\Vordanquelix\locked.txt".'*) ;;
  *) fail "second unpack: $errors" ;;
esac

echo "-- unpack an archive made by Python's zipfile"
clear_folder "$D/Vordanquelix/Update"
find "$D/Vordanquelix" -mindepth 1 -maxdepth 1 ! -name Update -exec chmod -R u+w {} + -exec rm -rf {} +
python3 - "$ARCHIVE" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for name, data, attributes in (("bin/app.exe", b"MZ" + bytes(5000), 0x20), ("leiame.txt", b"Leia-me\r\n", 0x21)):
        info = zipfile.ZipInfo(name, (2021, 3, 4, 5, 6, 8))
        info.create_system, info.external_attr, info.compress_type = 0, attributes, zipfile.ZIP_DEFLATED
        archive.writestr(info, data)
PY
cli unpack
expect_equal "$(stat -c %s "$D/Vordanquelix/bin/app.exe")" "5002" "size of bin\\app.exe"
expect_equal "$(cat "$D/Vordanquelix/leiame.txt")" $'Leia-me\r' "leiame.txt"
expect_equal "$(stat -c %Y "$D/Vordanquelix/leiame.txt")" "$(date -d '2021-03-04 05:06:08' +%s)" "time of leiame.txt"
expect_equal "$(attributes_of 'D:\Vordanquelix\leiame.txt')" "AR" "attributes of leiame.txt"
expect_equal "$(attributes_of 'D:\Vordanquelix\bin\app.exe')" "A" "attributes of bin\\app.exe"

echo "-- the peer tools' fixture archives unpack as unzip unpacks them"
# Names unzip writes differently: without bit 11 and without a Unicode path an entry's name
# is code page 437 here, while unzip writes the raw bytes of an entry made on Unix.
FIXTURES=$(cd "$(dirname "$0")/../tests/fixtures" && pwd)
for archive in "$FIXTURES"/*.zip; do
  name=$(basename "$archive" .zip)
  clear_folder "$D/fixtures/$name"
  clear_folder "$D/fixtures/$name.unzip"
  cp "$archive" "$D/fixtures/$name.zip"
  cli unpack "D:\\fixtures\\$name.zip" "D:\\fixtures\\$name" || fail "unpack of $name.zip"
  unzip -qq -o "$archive" -d "$D/fixtures/$name.unzip"
  python3 - "$D/fixtures/$name" "$D/fixtures/$name.unzip" "$name" <<'PY' || fail "$name.zip unpacked differently"
import os, sys
ours, peer, name = sys.argv[1:]
renamed = {"infozip": {"Relatório.txt": "Relat├│rio.txt"},
           "python_cp437": {b"Relat\xa2rio.txt": "Relatório.txt", b"pasta/\x80edilha.txt": "pasta/Çedilha.txt"}}
def tree(root):
    found = {}
    for folder, folders, files in os.walk(os.fsencode(root)):
        for file in files:
            path = os.path.join(folder, file)
            relative = os.path.relpath(path, os.fsencode(root))
            found[relative] = (open(path, "rb").read(), int(os.stat(path).st_mtime))
    return found
expected = {}
for relative, item in tree(peer).items():
    engine = renamed.get(name, {}).get(relative, renamed.get(name, {}).get(os.fsdecode(relative)))
    expected[engine.encode() if engine else relative] = item
got = tree(ours)
assert sorted(got) == sorted(expected), (sorted(got), sorted(expected))
for relative, (data, seconds) in got.items():
    assert data == expected[relative][0], relative
    assert abs(seconds - expected[relative][1]) <= 2, (relative, seconds, expected[relative][1])
PY
done
rm -rf "$D/fixtures"

echo "-- hostile names are refused"
for name in "../evil.txt" "..\\evil.txt" ".. /evil.txt" "... /evil.txt" "C:evil.txt" "a.txt:stream" "/evil.txt"; do
  clear_folder "$D/hostile"
  python3 - "$D/hostile.zip" "$name" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as archive:
    archive.writestr(zipfile.ZipInfo(sys.argv[2]), b"evil")
PY
  if cli unpack 'D:\hostile.zip' 'D:\hostile\dest' 2>/dev/null; then fail "extracted $name"; fi
  [ -z "$(find "$D" -name '*evil*' -o -name 'a.txt*')" ] || fail "$name left a file: $(find "$D" -name '*evil*')"
done
rm -rf "$D/hostile" "$D/hostile.zip"
echo "compactador-cli round trip under Wine: passed"
