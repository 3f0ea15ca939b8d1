#!/usr/bin/env bash
# Packs and unpacks one generated corpus with compactador-cli and with the peer ZIP tools,
# side by side, and prints a table: seconds, speed against Info-ZIP, archive size against
# zip -6's, and peak memory.
#
#   bench/zip_bench.sh [PATH/TO/compactador-cli]
#
# Without a path, compactador-cli is built (Release, no window) in build/bench.
# Environment:
#   BENCH_MODE      mixed (default): many small text and binary files, a few large logs and
#                   incompressible files; big: one large log-like file, to show that memory
#                   stays flat whatever the file size
#   BENCH_RUNS      rounds (default 1); each tool's best time is kept, its highest memory
#   BENCH_DIR       where the corpus is made and kept between runs (default: a temporary
#                   folder that is removed afterwards)
#   BENCH_TOOLS     which peers to run (default "zip 7z bsdtar python")
#   BENCH_BASELINE  another compactador-cli (say, an older build) measured in the same run
#   mixed sizes:    BENCH_SMALL_FILES (3000) BENCH_LOG_FILES (3) BENCH_LOG_MB (32)
#                   BENCH_RANDOM_FILES (2) BENCH_RANDOM_MB (16)
#   big size:       BENCH_BIG_MB (1024)
set -euo pipefail
cd "$(dirname "$0")/.."

MODE=${BENCH_MODE:-mixed}
RUNS=${BENCH_RUNS:-1}
TOOLS=${BENCH_TOOLS:-zip 7z bsdtar python}
SMALL_FILES=${BENCH_SMALL_FILES:-3000}
LOG_FILES=${BENCH_LOG_FILES:-3}
LOG_MB=${BENCH_LOG_MB:-32}
RANDOM_FILES=${BENCH_RANDOM_FILES:-2}
RANDOM_MB=${BENCH_RANDOM_MB:-16}
BIG_MB=${BENCH_BIG_MB:-1024}

if [ $# -ge 1 ]; then
  CLI=$(realpath "$1")
else
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCOMPACTADOR_BUILD_GUI=OFF \
    -DCOMPACTADOR_BUILD_TESTS=OFF >/dev/null
  cmake --build build/bench --target compactador-cli >/dev/null
  CLI=$(realpath build/bench/cli/compactador-cli)
fi
for tool in zip unzip python3; do
  command -v $tool >/dev/null || { echo "$tool is needed (tools/install-deps.sh installs it)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "GNU time is needed (package time)" >&2; exit 1; }

if [ -n "${BENCH_DIR:-}" ]; then
  WORK=$(realpath -m "$BENCH_DIR")
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/compactador-bench.XXXXXX")
  trap 'rm -rf "$WORK"' EXIT
fi
CORPUS="$WORK/corpus-$MODE"
OUT="$WORK/out"
mkdir -p "$OUT"

# The corpus is made once per mode and size and kept in BENCH_DIR; every name is unique,
# because the archives store file-name parts only.
SIGNATURE="$MODE $SMALL_FILES $LOG_FILES $LOG_MB $RANDOM_FILES $RANDOM_MB $BIG_MB"
if [ "$(cat "$CORPUS/.signature" 2>/dev/null)" != "$SIGNATURE" ]; then
  rm -rf "$CORPUS"
  mkdir -p "$CORPUS"
  echo "Making the $MODE corpus in $CORPUS" >&2
  python3 - "$CORPUS" "$MODE" "$SMALL_FILES" "$LOG_FILES" "$LOG_MB" "$RANDOM_FILES" "$RANDOM_MB" "$BIG_MB" <<'EOF'
import os, random, struct, sys

corpus, mode = sys.argv[1], sys.argv[2]
small, log_files, log_mb, random_files, random_mb, big_mb = map(int, sys.argv[3:])
rng = random.Random(7)
LEVELS = ["INFO", "WARN", "DEBUG", "ERROR"]
TOPICS = ["pedido", "cliente", "estoque", "fatura", "remessa", "usuario", "sessao"]

def log_block(size):
    lines, total = [], 0
    while total < size:
        line = "2024-05-%02d %02d:%02d:%02d.%03d %-5s [%s] %s %d processado em %d ms (lote %05d)\n" % (
            rng.randint(1, 28), rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59),
            rng.randint(0, 999), rng.choice(LEVELS), rng.choice(TOPICS), rng.choice(TOPICS),
            rng.randint(0, 999999), rng.randint(0, 5000), rng.randint(0, 99999))
        lines.append(line)
        total += len(line)
    return "".join(lines).encode()[:size]

def write_log(path, size):
    # Blocks of 8 MiB repeat, far beyond Deflate's 32 KiB window, so repetition does not
    # make the file easier to compress than a real log.
    block = log_block(min(size, 8 << 20))
    with open(path, "wb") as f:
        left = size
        while left > 0:
            f.write(block[:left])
            left -= len(block)

if mode == "big":
    write_log(os.path.join(corpus, "big.log"), big_mb << 20)
    sys.exit(0)

os.makedirs(os.path.join(corpus, "notes"))
os.makedirs(os.path.join(corpus, "records"))
os.makedirs(os.path.join(corpus, "large"))
for i in range(small):
    if i % 3 != 2:
        # Record-like text, a few hundred bytes to some KiB.
        rows = rng.randint(5, 120)
        text = "".join("nota %d item %d cliente %06d valor %d,%02d data 2024-%02d-%02d %s\n" % (
            i, j, rng.randint(0, 999999), rng.randint(0, 9999), rng.randint(0, 99), rng.randint(1, 12),
            rng.randint(1, 28), rng.choice(TOPICS)) for j in range(rows))
        with open(os.path.join(corpus, "notes", "nota_%05d.txt" % i), "w") as f:
            f.write(text)
    else:
        # Binary records: fixed layout, small integers, some noise; now and then a small
        # incompressible file.
        if i % 15 == 14:
            data = rng.randbytes(rng.randint(256, 16384))
        else:
            data = b"".join(struct.pack("<IHHdI8s", i, j, rng.randint(0, 50), rng.random() * 1000,
                                        rng.randint(0, 1 << 20), rng.choice(TOPICS).encode())
                            for j in range(rng.randint(10, 600)))
        with open(os.path.join(corpus, "records", "reg_%05d.bin" % i), "wb") as f:
            f.write(data)
for i in range(log_files):
    write_log(os.path.join(corpus, "large", "servidor_%d.log" % i), log_mb << 20)
for i in range(random_files):
    with open(os.path.join(corpus, "large", "midia_%d.bin" % i), "wb") as f:
        f.write(os.urandom(random_mb << 20))
EOF
  echo "$SIGNATURE" >"$CORPUS/.signature"
fi

LIST="$WORK/list-$MODE.txt"
RELLIST="$WORK/rellist-$MODE.txt"
(cd "$CORPUS" && find . -type f ! -name .signature | sed 's|^\./||' | sort) >"$RELLIST"
sed "s|^|$CORPUS/|" "$RELLIST" >"$LIST"
FILES=$(wc -l <"$LIST")
INPUT_BYTES=$(xargs -d '\n' stat -c %s <"$LIST" | awk '{ s += $1 } END { print s }')

# Runs a command in a folder; prints "seconds peak-KiB". A failing command stops the bench.
measure() {
  local dir=$1
  shift
  if ! (cd "$dir" && /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/stderr.txt"); then
    echo "failed: $*" >&2
    cat "$WORK/stderr.txt" >&2
    exit 1
  fi
  cat "$WORK/time.txt"
}

declare -A PACK_TIME PACK_RSS UNPACK_TIME UNPACK_RSS ARCHIVE_SIZE
PACKERS="ours"
UNPACKERS="ours unzip"
BASELINE=${BENCH_BASELINE:+$(realpath "$BENCH_BASELINE")}
if [ -n "$BASELINE" ]; then
  PACKERS="$PACKERS base"
  UNPACKERS="$UNPACKERS base"
fi
for tool in $TOOLS; do
  case $tool in
    zip) PACKERS="$PACKERS zip" ;;
    7z) command -v 7z >/dev/null && PACKERS="$PACKERS 7z" && UNPACKERS="$UNPACKERS 7z" ;;
    bsdtar) command -v bsdtar >/dev/null && PACKERS="$PACKERS bsdtar" && UNPACKERS="$UNPACKERS bsdtar" ;;
    python) PACKERS="$PACKERS python" && UNPACKERS="$UNPACKERS python" ;;
  esac
done
case " $PACKERS " in *" zip "*) ;; *) PACKERS="$PACKERS zip" ;; esac

pack() {
  local tool=$1 archive="$OUT/$1.zip"
  rm -f "$archive"
  case $tool in
    ours) measure "$CORPUS" "$CLI" pack "$archive" --from "$LIST" ;;
    base) measure "$CORPUS" "$BASELINE" pack "$archive" --from "$LIST" ;;
    zip) measure "$CORPUS" sh -c 'zip -6 -q -j "$1" -@ <"$2"' sh "$archive" "$LIST" ;;
    7z) measure "$CORPUS" 7z a -tzip -mx5 -mmt2 "$archive" "@$RELLIST" ;;
    bsdtar) measure "$CORPUS" bsdtar --format zip -cf "$archive" -T "$RELLIST" ;;
    python) measure "$CORPUS" sh -c 'xargs -d "\n" python3 -m zipfile -c "$1" <"$2"' sh "$archive" "$RELLIST" ;;
  esac
}

# Every unpacker extracts zip -6's archive into an empty folder.
unpack() {
  local tool=$1 archive="$OUT/zip.zip" dest="$OUT/unpacked-$1"
  rm -rf "$dest"
  mkdir -p "$dest"
  case $tool in
    ours) measure "$OUT" "$CLI" unpack "$archive" "$dest" ;;
    base) measure "$OUT" "$BASELINE" unpack "$archive" "$dest" ;;
    unzip) measure "$OUT" unzip -q -o "$archive" -d "$dest" ;;
    7z) measure "$OUT" 7z x -y "-o$dest" "$archive" ;;
    bsdtar) measure "$OUT" bsdtar -xf "$archive" -C "$dest" ;;
    python) measure "$OUT" python3 -m zipfile -e "$archive" "$dest" ;;
  esac
}

keep_best() { # name-of-time-array name-of-rss-array tool "seconds kib"
  local -n times=$1 rss=$2
  local tool=$3 seconds=${4% *} kib=${4#* }
  if [ -z "${times[$tool]:-}" ] || awk -v a="$seconds" -v b="${times[$tool]}" 'BEGIN { exit !(a < b) }'; then
    times[$tool]=$seconds
  fi
  if [ -z "${rss[$tool]:-}" ] || [ "$kib" -gt "${rss[$tool]}" ]; then
    rss[$tool]=$kib
  fi
}

echo "Corpus: $FILES files, $INPUT_BYTES bytes ($MODE); $RUNS round(s)" >&2
for round in $(seq 1 "$RUNS"); do
  for tool in $PACKERS; do
    keep_best PACK_TIME PACK_RSS "$tool" "$(pack "$tool")"
    ARCHIVE_SIZE[$tool]=$(stat -c %s "$OUT/$tool.zip")
  done
  for tool in $UNPACKERS; do
    keep_best UNPACK_TIME UNPACK_RSS "$tool" "$(unpack "$tool")"
  done
  echo "round $round done" >&2
done

# Our archive must pass Info-ZIP's test, and our extraction must equal unzip's.
unzip -tq "$OUT/ours.zip" >/dev/null || { echo "unzip -t rejects the compactador archive" >&2; exit 1; }
diff -r "$OUT/unpacked-ours" "$OUT/unpacked-unzip" >/dev/null ||
  { echo "compactador's extraction differs from unzip's" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b == 0) print "-"; else printf "%.2f", a / b }'; }
mib() { [ -z "$1" ] && { echo "-"; return; }; awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

echo
echo "Corpus: $FILES files, $(awk -v b="$INPUT_BYTES" 'BEGIN { printf "%.1f", b / 1048576 }') MiB ($MODE); best of $RUNS; $(nproc) cores"
printf "%-22s %8s %7s %8s %9s | %-12s %8s %8s %9s\n" "pack" "seconds" "x zip" "size" "peak MiB" "unpack" "seconds" "x unzip" "peak MiB"
label() {
  case $1 in
    ours) echo "compactador-cli" ;; base) echo "baseline" ;; zip) echo "zip -6" ;; 7z) echo "7z -tzip -mx5 -mmt2" ;;
    bsdtar) echo "bsdtar" ;; python) echo "python3 zipfile" ;; unzip) echo "unzip" ;; *) echo "$1" ;;
  esac
}
unlabel() {
  case $1 in
    ours) echo "compactador-cli" ;; base) echo "baseline" ;; unzip) echo "unzip" ;; 7z) echo "7z x" ;;
    bsdtar) echo "bsdtar -x" ;; python) echo "python3 zipfile" ;; *) echo "-" ;;
  esac
}
ROWS="ours base zip 7z bsdtar python"
for tool in $ROWS; do
  unrow=$tool
  [ "$tool" = zip ] && unrow=unzip
  if [ -z "${PACK_TIME[$tool]:-}" ] && [ -z "${UNPACK_TIME[$unrow]:-}" ]; then continue; fi
  printf "%-22s %8s %7s %8s %9s | %-12s %8s %8s %9s\n" \
    "$(label "$tool")" "${PACK_TIME[$tool]:--}" "$(ratio "${PACK_TIME[zip]}" "${PACK_TIME[$tool]:-}")" \
    "$(ratio "${ARCHIVE_SIZE[$tool]:-}" "${ARCHIVE_SIZE[zip]}")" "$(mib "${PACK_RSS[$tool]:-}")" \
    "$(unlabel "$unrow")" "${UNPACK_TIME[$unrow]:--}" "$(ratio "${UNPACK_TIME[unzip]}" "${UNPACK_TIME[$unrow]:-}")" \
    "$(mib "${UNPACK_RSS[$unrow]:-}")"
done
echo "x zip / x unzip: how many times faster than Info-ZIP; size: archive bytes / zip -6's"
