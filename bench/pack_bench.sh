#!/usr/bin/env bash
# Packs one mixed corpus with compactador-cli and with Info-ZIP's zip -6, and prints wall
# time, archive size and peak memory side by side.
#
#   bench/pack_bench.sh [PATH/TO/compactador-cli]
#
# Without a path, compactador-cli is built (Release) in build/bench. The corpus is made in a
# temporary folder and removed afterwards. Sizes can be changed through the environment:
#   BENCH_SMALL_FILES (2000)  BENCH_TEXT_MB (64)  BENCH_RANDOM_MB (32)
set -euo pipefail
cd "$(dirname "$0")/.."

SMALL_FILES=${BENCH_SMALL_FILES:-2000}
TEXT_MB=${BENCH_TEXT_MB:-64}
RANDOM_MB=${BENCH_RANDOM_MB:-32}

if [ $# -ge 1 ]; then
  CLI=$(realpath "$1")
else
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCOMPACTADOR_BUILD_GUI=OFF \
    -DCOMPACTADOR_BUILD_TESTS=OFF >/dev/null
  cmake --build build/bench --target compactador-cli >/dev/null
  CLI=$(realpath build/bench/cli/compactador-cli)
fi
command -v zip >/dev/null || { echo "zip is needed (tools/install-deps.sh installs it)" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/compactador-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
CORPUS="$WORK/corpus"
mkdir -p "$CORPUS/small"

echo "Making the corpus in $WORK: $SMALL_FILES small text files, ${TEXT_MB} MB of text, ${RANDOM_MB} MB of random bytes" >&2
# Small files: a few hundred bytes to a few KiB of record-like text each.
awk -v n="$SMALL_FILES" -v dir="$CORPUS/small" 'BEGIN {
  srand(7)
  for (i = 1; i <= n; i++) {
    file = sprintf("%s/nota_%05d.txt", dir, i)
    lines = 5 + int(rand() * 60)
    for (j = 1; j <= lines; j++)
      printf "nota %d item %d cliente %06d valor %d,%02d data 2024-%02d-%02d\n", i, j, int(rand() * 999999),
             int(rand() * 10000), int(rand() * 100), 1 + int(rand() * 12), 1 + int(rand() * 28) > file
    close(file)
  }
}'
# Large text: log-like lines with repeating structure and varying numbers.
awk -v bytes=$((TEXT_MB * 1024 * 1024)) 'BEGIN {
  srand(11)
  split("INFO WARN DEBUG ERROR", level, " ")
  split("pedido cliente estoque fatura remessa", topic, " ")
  while (written < bytes) {
    line = sprintf("2024-05-%02d %02d:%02d:%02d %s %s %d processado em %d ms\n", 1 + int(rand() * 28),
                   int(rand() * 24), int(rand() * 60), int(rand() * 60), level[1 + int(rand() * 4)],
                   topic[1 + int(rand() * 5)], int(rand() * 1000000), int(rand() * 5000))
    if (written + length(line) > bytes)
      line = substr(line, 1, bytes - written)
    printf "%s", line
    written += length(line)
  }
}' >"$CORPUS/large_text.log"
head -c $((RANDOM_MB * 1024 * 1024)) /dev/urandom >"$CORPUS/large_random.bin"

LIST="$WORK/list.txt"
find "$CORPUS" -type f | sort >"$LIST"
INPUT_BYTES=$(xargs -d '\n' cat <"$LIST" | wc -c)

# Runs a command and prints "seconds peak-KiB"; peak memory needs GNU time (package time).
measure() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >/dev/null
    cat "$WORK/time.txt"
  else
    local TIMEFORMAT=%R
    { time "$@" >/dev/null 2>&1; } 2>"$WORK/time.txt"
    echo "$(cat "$WORK/time.txt") -"
  fi
}

read -r OUR_TIME OUR_RSS < <(measure "$CLI" pack "$WORK/ours.zip" --from "$LIST")
read -r ZIP_TIME ZIP_RSS < <(measure zip -6 -q -j "$WORK/infozip.zip" -@ <"$LIST")

if command -v unzip >/dev/null; then
  unzip -tq "$WORK/ours.zip" >/dev/null || { echo "unzip -t rejects the compactador archive" >&2; exit 1; }
fi

echo
echo "Input: $(wc -l <"$LIST") files, $INPUT_BYTES bytes"
printf "%-16s %10s %14s %16s\n" "tool" "seconds" "archive bytes" "peak RSS (KiB)"
printf "%-16s %10s %14s %16s\n" "compactador-cli" "$OUR_TIME" "$(stat -c %s "$WORK/ours.zip")" "$OUR_RSS"
printf "%-16s %10s %14s %16s\n" "zip -6" "$ZIP_TIME" "$(stat -c %s "$WORK/infozip.zip")" "$ZIP_RSS"
