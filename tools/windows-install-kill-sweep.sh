#!/usr/bin/env bash
# The Windows compactador-cli under Wine, killed at every step of an install that changes
# the folder or the record (the install's test hook, COMPACTADOR_TEST_KILL_INSTALL=any:N,
# for N = 1, 2, ... until a run gets through): after each kill, the next unpack leaves
# exactly the old installation or exactly the new one, hidden files included.
# Usage: windows-install-kill-sweep.sh WINE CLI.exe D-FOLDER  (D-FOLDER is drive D: of the prefix)
set -euo pipefail
WINE=$1 CLI=$2 D=$3
export LC_ALL=C.UTF-8 TZ=UTC
KILLED=137
MAX_STEPS=100

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
unpack() { "$WINE" "$CLI" unpack "D:\\sweep\\$1" 'D:\sweep\dest'; }
# Every name below the installation with its kind, and each file's size, time and bytes (a
# folder's own time only tells that a name in it was made or removed).
snapshot() {
  (cd "$D/sweep/dest" && find . -mindepth 1 \( -type f -printf '%y %p %s %T@\n' -o -printf '%y %p\n' \) | sort &&
    find . -type f -exec md5sum {} + | sort)
}
install_old_version() {
  rm -rf "$D/sweep/dest"
  mkdir -p "$D/sweep/dest"
  printf 'installed replaced\n' >"$D/sweep/dest/replaced.txt"
  printf 'installed kept\n' >"$D/sweep/dest/kept.txt"
  touch -d "2021-03-04 05:06:07" "$D/sweep/dest/"*
}

rm -rf "$D/sweep"
mkdir -p "$D/sweep"
python3 - "$D/sweep" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(os.path.join(sys.argv[1], "update.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("replaced.txt", "new replaced\n")
    archive.writestr("added.txt", "added\n")
    archive.writestr("newdir/file.txt", os.urandom(3000))
zipfile.ZipFile(os.path.join(sys.argv[1], "empty.zip"), "w").close()
PY

install_old_version
old=$(snapshot)
unpack update.zip || fail "the update does not install"
new=$(snapshot)
[ "$old" != "$new" ] || fail "the update changes nothing"

step=1
while [ "$step" -lt "$MAX_STEPS" ]; do
  install_old_version
  status=0
  COMPACTADOR_TEST_KILL_INSTALL="any:$step" unpack update.zip 2>/dev/null || status=$?
  [ "$status" -eq 0 ] && break
  [ "$status" -eq "$KILLED" ] || fail "step $step: exit code $status"
  unpack empty.zip || fail "step $step: the next unpack fails"
  now=$(snapshot)
  [ "$now" = "$old" ] || [ "$now" = "$new" ] || fail "step $step: neither old nor new:
$now"
  step=$((step + 1))
done
[ "$step" -lt "$MAX_STEPS" ] || fail "no run got through"
[ "$(snapshot)" = "$new" ] || fail "the run that got through did not install the update"
[ "$step" -gt 10 ] || fail "only $step steps: the hook is not built in"
echo "killed at each of $((step - 1)) steps; each time the next unpack left the old or the new installation"
