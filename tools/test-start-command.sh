#!/usr/bin/env bash
# Runs the README's start command, `bash tools/run.sh`, as a newcomer would, on an X display
# of its own (Xvfb), and checks that it starts the program: a top-level window titled
# "Compactados e  Descompactador", belonging to the process it started, appears and stays up
# for 5 s; then the program is ended. While the window is up, every library and plugin it
# has loaded must come from the start list of tools/install-deps.sh (or what those packages
# depend on), and the start list must hold none of the test or packaging tools.
# Last, without a display, the start command must say so in one line that names
# compactador-cli, instead of Qt's page about platform plugins.
# RUN_BUILD_DIR is passed on to tools/run.sh (build/window by default).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${RUN_BUILD_DIR:-build/window}
TITLE="Compactados e  Descompactador"
STAYS_UP=5
SCRATCH=$(mktemp -d)
XVFB=""
RUN_PID=""
cleanup() {
  if [ -n "$RUN_PID" ] && kill -0 "$RUN_PID" 2>/dev/null; then
    kill -TERM -- "-$RUN_PID" 2>/dev/null || true
  fi
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null || true
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
fail() {
  echo "error: $*" >&2
  if [ -s "$SCRATCH/run.log" ]; then
    echo "-- the start command's last output --" >&2
    tail -n 40 "$SCRATCH/run.log" >&2
  fi
  exit 1
}

# The start list holds what the window needs and nothing only the tests need.
overlap=$(comm -12 <(bash tools/install-deps.sh --list run | sort) \
  <(cat <(bash tools/install-deps.sh --list test) <(bash tools/install-deps.sh --list package) | sort))
[ -z "$overlap" ] || fail "the start list of tools/install-deps.sh holds test or packaging tools: $overlap"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$SCRATCH/display" >/dev/null 2>&1 &
XVFB=$!
for _ in $(seq 100); do [ -s "$SCRATCH/display" ] && break; sleep 0.1; done
[ -s "$SCRATCH/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$SCRATCH/display")"

# The start command in a process group of its own, so that a build that hangs ends with it.
# Its process becomes the program (run.sh ends with exec), so the window must carry its pid.
setsid env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY bash tools/run.sh >"$SCRATCH/run.log" 2>&1 &
RUN_PID=$!

# Prints the id of each top-level window on the display that is shown, has exactly the
# window's title and belongs to the started process.
program_windows() {
  local id properties
  for id in $(xwininfo -root -children 2>/dev/null | awk '$1 ~ /^0x[0-9a-f]+$/ { print $1 }'); do
    properties=$(xprop -id "$id" _NET_WM_PID _NET_WM_NAME 2>/dev/null) || continue
    grep -qxF "_NET_WM_PID(CARDINAL) = $RUN_PID" <<<"$properties" || continue
    grep -qxF "_NET_WM_NAME(UTF8_STRING) = \"$TITLE\"" <<<"$properties" || continue
    xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" || continue
    echo "$id"
  done
}

echo "Waiting for the start command to build and show the window (its output: at the end if it fails)"
deadline=$((SECONDS + ${START_COMMAND_TIMEOUT:-1800}))
window=""
while [ -z "$window" ]; do
  if ! kill -0 "$RUN_PID" 2>/dev/null; then
    status=0
    wait "$RUN_PID" || status=$?
    RUN_PID=""
    fail "the start command ended (exit status $status) without showing its window"
  fi
  [ "$SECONDS" -lt "$deadline" ] || fail "no window titled \"$TITLE\" of the started process after ${START_COMMAND_TIMEOUT:-1800} s"
  sleep 1
  window=$(program_windows | head -n 1)
done
echo "The window is up: $window, process $RUN_PID ($(readlink "/proc/$RUN_PID/exe"))"

for _ in $(seq $((STAYS_UP * 2))); do
  sleep 0.5
  kill -0 "$RUN_PID" 2>/dev/null || fail "the program ended less than $STAYS_UP s after its window showed"
  [ -n "$(program_windows)" ] || fail "the window went away less than $STAYS_UP s after it showed"
done
echo "The window stayed up for $STAYS_UP s"

# The libraries and plugins the running window has loaded, and which packages those files
# come from. (Fonts are left out: fontconfig takes whichever installed font it prefers, the
# start list brings one.) Debian 12 merged /lib into /usr/lib, but dpkg knows some files
# under one name only.
awk '$6 ~ /^\/(usr\/)?lib\/.*\.so(\.[0-9.]+)?$/ { print $6 }' "/proc/$RUN_PID/maps" | sort -u >"$SCRATCH/loaded"
sed -e 's|^/usr/lib/|/lib/|;t' -e 's|^/lib/|/usr/lib/|' "$SCRATCH/loaded" >"$SCRATCH/loaded-other-name"
xargs -a <(cat "$SCRATCH/loaded" "$SCRATCH/loaded-other-name") dpkg-query -S 2>/dev/null |
  awk -F': /' '!/^diversion by/ { n = split($1, owners, ", "); for (i = 1; i <= n; i++) { sub(/:.*/, "", owners[i]); print owners[i] } }' |
  sort -u >"$SCRATCH/owners" || true
[ -s "$SCRATCH/owners" ] || fail "no package owns any file the window has loaded"
mapfile -t RUN_LIST < <(bash tools/install-deps.sh --list run)
apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances "${RUN_LIST[@]}" 2>/dev/null | grep -v '^[[:space:]<]' | sed 's/:[a-z0-9]*$//' |
  sort -u >"$SCRATCH/start-closure"
missing=()
while read -r package; do
  grep -qxF "$package" "$SCRATCH/start-closure" && continue
  [ "$(dpkg-query -W -f='${Essential}' "$package" 2>/dev/null)" = yes ] && continue
  missing+=("$package")
done <"$SCRATCH/owners"
[ ${#missing[@]} -eq 0 ] ||
  fail "the window loads files from packages the start list does not install: ${missing[*]}"
echo "The window's $(wc -l <"$SCRATCH/loaded") loaded libraries come from $(wc -l <"$SCRATCH/owners") packages, all installed by the start list"

kill -TERM "$RUN_PID"
for _ in $(seq 50); do kill -0 "$RUN_PID" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$RUN_PID" 2>/dev/null; then
  kill -KILL "$RUN_PID" 2>/dev/null || true
fi
wait "$RUN_PID" 2>/dev/null || true
RUN_PID=""

# Without a display: one line on stderr, naming the command-line program, and no build.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash tools/run.sh >"$SCRATCH/nodisplay.out" 2>"$SCRATCH/nodisplay.err" ||
  status=$?
[ "$status" -ne 0 ] || fail "without a display the start command succeeded"
[ "$(wc -l <"$SCRATCH/nodisplay.err")" -eq 1 ] && grep -q "compactador-cli" "$SCRATCH/nodisplay.err" ||
  fail "without a display the start command should say so in one line naming compactador-cli; it wrote: $(cat "$SCRATCH/nodisplay.err")"
echo "Without a display: $(cat "$SCRATCH/nodisplay.err")"
echo "The start command works"
