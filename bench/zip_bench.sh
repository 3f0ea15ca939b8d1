#!/usr/bin/env bash
# Packs and unpacks corpora of several shapes with compactador-cli and with the peer ZIP
# tools, side by side in one run, and prints one table per shape: seconds (median of the
# rounds), speed against Info-ZIP and bsdtar, archive size against zip -6's, and peak memory.
# Unpacking is measured twice: into an empty folder, and over an existing copy of the same
# tree (an update installed over the previous one).
#
#   bench/zip_bench.sh [PATH/TO/compactador-cli]
#
# Without a path, compactador-cli is built (Release, no window) in build/bench.
# Environment:
#   BENCH_MODE      one shape, or "all" (every shape but big, one after another):
#                   small           BENCH_SMALL_COUNT files of 100 B - 4 KiB in one folder (10000)
#                   log             one BENCH_LOG_MB MiB log-like text file (256)
#                   incompressible  one BENCH_RANDOM_MB MiB random file (128)
#                   mixed (default) BENCH_MIXED_FILES small text and binary files, three 32 MiB
#                                   logs, two 16 MiB incompressible files (3000)
#                   source          a real source tree: the installed C and C++ headers
#                                   (/usr/include), packed as a folder
#                   docs            Debian's installed documentation (/usr/share/doc), packed as
#                                   a folder
#                   big             one BENCH_BIG_MB MiB log (1024): memory stays flat
#   BENCH_RUNS      rounds (default 3); the median time of each tool is shown, its highest memory
#   BENCH_DIR       where the corpora are made and kept between runs (default: a temporary
#                   folder that is removed afterwards)
#   BENCH_TOOLS     which peers to run besides zip and unzip (default "7z bsdtar python")
#   BENCH_BASELINE  another compactador-cli (say, an older build) measured in the same run
#   BENCH_WINDOWS_X64  a compactador-cli.exe for x86_64 Windows, run under 64-bit Wine (wine64)
#   BENCH_WINDOWS_X86  a compactador-cli.exe for i686 Windows, run under 32-bit Wine (wine); where
#                   Wine cannot start it (no wine32, or a host that runs no 32-bit programs), one
#                   line says so and its row is left out
#   BENCH_WINEPREFIX   the Wine prefix for those (default: wineprefix in the bench folder), made
#                   once before the rounds; one persistent wineserver serves every round
# The Windows programs get Windows paths (Z: + the Linux path) and a list file of Z: paths.
# They are shown in a second table under each shape's, with Wine's start-up taken off their
# times: the median of the program's own "--version" in each round. For shapes of many files
# Wine's own "xcopy /E /I /Q /Y" of the unpacked tree (to a new folder, and over a copy) is
# measured in the same rounds, less xcopy's start-up (an empty folder copied), as the floor of
# what Wine's file handling costs. Their archives must pass unzip -t and unpack to the
# reference tree, and their unpacking of zip -6's archive must give that tree too. Peak
# memory is not shown for them: it would be Wine's processes'.
set -euo pipefail
cd "$(dirname "$0")/.."

MODE=${BENCH_MODE:-mixed}
RUNS=${BENCH_RUNS:-3}
TOOLS=${BENCH_TOOLS:-7z bsdtar python}
SMALL_COUNT=${BENCH_SMALL_COUNT:-10000}
LOG_MB=${BENCH_LOG_MB:-256}
RANDOM_MB=${BENCH_RANDOM_MB:-128}
MIXED_FILES=${BENCH_MIXED_FILES:-3000}
BIG_MB=${BENCH_BIG_MB:-1024}

if [ $# -ge 1 ]; then
  CLI=$(realpath "$1")
else
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCOMPACTADOR_BUILD_GUI=OFF \
    -DCOMPACTADOR_BUILD_TESTS=OFF >/dev/null
  cmake --build build/bench --target compactador-cli >/dev/null
  CLI=$(realpath build/bench/cli/compactador-cli)
fi
BASELINE=${BENCH_BASELINE:+$(realpath "$BENCH_BASELINE")}
# The Windows rows: a program and the Wine that runs it.
declare -A WIN_EXE=() WIN_WINE=()
for program in "${BENCH_WINDOWS_X64:-}" "${BENCH_WINDOWS_X86:-}"; do
  [ -z "$program" ] || [ -f "$program" ] || { echo "no such Windows program: $program" >&2; exit 1; }
done
[ -n "${BENCH_WINDOWS_X64:-}" ] && WIN_EXE[win64]=$(realpath "$BENCH_WINDOWS_X64") &&
  WIN_WINE[win64]=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -n "${BENCH_WINDOWS_X86:-}" ] && WIN_EXE[win32]=$(realpath "$BENCH_WINDOWS_X86") &&
  WIN_WINE[win32]=$(command -v wine || echo /usr/lib/wine/wine)
WINDOWS_ROWS=""
WINE64=$(command -v wine64 || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
for tool in zip unzip python3; do
  command -v $tool >/dev/null || { echo "$tool is needed (tools/install-deps.sh installs it)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "GNU time is needed (package time)" >&2; exit 1; }

REMOVE_WORK=""
if [ -n "${BENCH_DIR:-}" ]; then
  WORK=$(realpath -m "$BENCH_DIR")
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/compactador-bench.XXXXXX")
  REMOVE_WORK=1
fi
OUT="$WORK/out"
WINE_STARTED=""
finish() {
  # The persistent wineserver (and Wine's services) end before the folders go.
  [ -n "$WINE_STARTED" ] && { "$WINESERVER" -k >/dev/null 2>&1 || true; }
  [ -n "$REMOVE_WORK" ] && rm -rf "$WORK"
  return 0
}
trap finish EXIT

# Wine's name for a Linux path: the root is drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Makes the prefix and starts one persistent wineserver, with Wine's services, before any
# timing (all output to /dev/null: a service holding a pipe of ours would never let it end),
# then keeps the Windows rows that Wine can run here.
start_wine() {
  [ ${#WIN_EXE[@]} -eq 0 ] && return
  export WINEPREFIX=${BENCH_WINEPREFIX:-$WORK/wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  WINE_STARTED=1
  # The server works in the prefix's folder: it must be there before the prefix is made.
  mkdir -p "$WINEPREFIX"
  # A server left running for this prefix (not persistent, or from another run) is ended
  # first, so that the one that serves the rounds is ours.
  if ! "$WINESERVER" -p >/dev/null 2>&1 </dev/null; then
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
    "$WINESERVER" -p >/dev/null 2>&1 </dev/null || { echo "wineserver does not start ($WINEPREFIX)" >&2; exit 1; }
  fi
  [ -d "$WINEPREFIX/drive_c" ] || "$WINE64" wineboot -i >/dev/null 2>&1 </dev/null ||
    { echo "Wine cannot make the prefix $WINEPREFIX" >&2; exit 1; }
  # Wine's services start here, and xcopy's first start (far slower than the next) is not
  # taken for its start-up in the first round.
  "$WINE64" cmd /c exit >/dev/null 2>&1 </dev/null
  mkdir -p "$WORK/xcopy-empty"
  "$WINE64" xcopy /E /I /Q /Y "$(windows_path "$WORK/xcopy-empty")" "$(windows_path "$WORK/xcopy-new")" >/dev/null 2>&1 </dev/null
  rm -rf "$WORK/xcopy-empty" "$WORK/xcopy-new"
  local row why
  for row in win64 win32; do
    [ -n "${WIN_EXE[$row]:-}" ] || continue
    if why=$("${WIN_WINE[$row]}" "${WIN_EXE[$row]}" --version 2>&1 </dev/null); then
      WINDOWS_ROWS="$WINDOWS_ROWS $row"
    else
      echo "$(label "$row"): left out, Wine cannot run it here ($(grep -m1 . <<<"$why" || echo "exit status"))" >&2
    fi
  done
}

# Makes the corpus of one shape in $1 (generated data is seeded, so every run sees the same
# bytes). Flat shapes hold unique file names, since a file line is stored under its name.
make_corpus() {
  local corpus=$1 mode=$2
  python3 - "$corpus" "$mode" "$SMALL_COUNT" "$LOG_MB" "$RANDOM_MB" "$MIXED_FILES" "$BIG_MB" <<'EOF'
import os, random, shutil, stat, struct, sys

corpus, mode = sys.argv[1], sys.argv[2]
small_count, log_mb, random_mb, mixed_files, big_mb = map(int, sys.argv[3:])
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

def write_random(path, size):
    with open(path, "wb") as f:
        for _ in range(size >> 20):
            f.write(rng.randbytes(1 << 20))

def record_text(i):
    rows = rng.randint(5, 120)
    return "".join("nota %d item %d cliente %06d valor %d,%02d data 2024-%02d-%02d %s\n" % (
        i, j, rng.randint(0, 999999), rng.randint(0, 9999), rng.randint(0, 99), rng.randint(1, 12),
        rng.randint(1, 28), rng.choice(TOPICS)) for j in range(rows)).encode()

def record_binary(i):
    return b"".join(struct.pack("<IHHdI8s", i, j, rng.randint(0, 50), rng.random() * 1000,
                                rng.randint(0, 1 << 20), rng.choice(TOPICS).encode())
                    for j in range(rng.randint(10, 600)))

def copy_regular_files(source, target):
    # Regular files and folders only: links would make the peers disagree on what to store.
    for root, folders, files in os.walk(source):
        relative = os.path.relpath(root, source)
        os.makedirs(os.path.join(target, relative), exist_ok=True)
        for name in files:
            path = os.path.join(root, name)
            if stat.S_ISREG(os.lstat(path).st_mode) and os.access(path, os.R_OK):
                shutil.copy2(path, os.path.join(target, relative, name))

if mode == "small":
    folder = os.path.join(corpus, "small")
    os.makedirs(folder)
    for i in range(small_count):
        # Configuration-like text and small binary resources, 100 B to 4 KiB.
        size = rng.randint(100, 4096)
        if i % 4 == 3:
            data = record_binary(i)[:size]
        else:
            data = record_text(i)[:size]
        with open(os.path.join(folder, "item_%05d.%s" % (i, "bin" if i % 4 == 3 else "txt")), "wb") as f:
            f.write(data)
elif mode == "log":
    write_log(os.path.join(corpus, "servidor.log"), log_mb << 20)
elif mode == "big":
    write_log(os.path.join(corpus, "big.log"), big_mb << 20)
elif mode == "incompressible":
    write_random(os.path.join(corpus, "midia.bin"), random_mb << 20)
elif mode == "mixed":
    for folder in ("notes", "records", "large"):
        os.makedirs(os.path.join(corpus, folder))
    for i in range(mixed_files):
        if i % 3 != 2:
            with open(os.path.join(corpus, "notes", "nota_%05d.txt" % i), "wb") as f:
                f.write(record_text(i))
        else:
            # Now and then a small incompressible file among the binary records.
            data = rng.randbytes(rng.randint(256, 16384)) if i % 15 == 14 else record_binary(i)
            with open(os.path.join(corpus, "records", "reg_%05d.bin" % i), "wb") as f:
                f.write(data)
    for i in range(3):
        write_log(os.path.join(corpus, "large", "servidor_%d.log" % i), 32 << 20)
    for i in range(2):
        write_random(os.path.join(corpus, "large", "midia_%d.bin" % i), 16 << 20)
elif mode == "source":
    copy_regular_files("/usr/include", os.path.join(corpus, "include"))
elif mode == "docs":
    copy_regular_files("/usr/share/doc", os.path.join(corpus, "doc"))
else:
    sys.exit("unknown shape: " + mode)
EOF
}

# Runs a command in a folder; prints "seconds peak-KiB". A failing command stops the bench.
measure() {
  local dir=$1
  shift
  # What earlier runs wrote goes to the disk first, outside the timing: otherwise its
  # writeback lands in whichever run comes next.
  sync
  if ! (cd "$dir" && /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/stderr.txt"); then
    echo "failed: $*" >&2
    cat "$WORK/stderr.txt" >&2
    exit 1
  fi
  cat "$WORK/time.txt"
}

# True when tree $1, written by a Windows program, holds tree $2. Under Wine, as on Windows,
# names that differ only in case are one file: each such name must be there once, with the
# bytes of one of the files of $2 that take it.
# The tree as Windows holds it (names that differ only in case are one file there, the
# archive's later entry): what the Windows programs unpack over.
windows_reference() {
  rm -rf "$2"
  cp -a "$1" "$2"
  python3 - "$3" "$2" <<'EOF'
import os, sys, zipfile

names = [name for name in zipfile.ZipFile(sys.argv[1]).namelist() if not name.endswith("/")]
last = {name.lower(): name for name in names}
for name in names:
    if last[name.lower()] != name and os.path.exists(os.path.join(sys.argv[2], name)):
        os.remove(os.path.join(sys.argv[2], name))
EOF
}

same_tree_but_case() {
  python3 - "$1" "$2" <<'EOF'
import filecmp, os, sys

def files(root):
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            found.setdefault(os.path.relpath(path, root).lower(), []).append(path)
    return found

actual, expected = files(sys.argv[1]), files(sys.argv[2])
if actual.keys() != expected.keys():
    sys.exit("not the same names: " + ", ".join(sorted(actual.keys() ^ expected.keys())[:5]))
for name, paths in expected.items():
    if len(actual[name]) != 1 or not any(filecmp.cmp(actual[name][0], path, shallow=False) for path in paths):
        sys.exit("differs: " + name)
EOF
}

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b == 0) print "-"; else printf "%.2f", a / b }'; }
mib() { [ -z "$1" ] && { echo "-"; return; }; awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
label() {
  case $1 in
    ours) echo "compactador-cli" ;; base) echo "baseline" ;; zip) echo "zip -6 / unzip" ;;
    7z) echo "7z" ;; bsdtar) echo "bsdtar" ;; python) echo "python3 zipfile" ;;
    win64) echo "windows x86_64 (wine)" ;; win32) echo "windows i686 (wine)" ;; *) echo "$1" ;;
  esac
}

run_shape() {
  local mode=$1
  local corpus="$WORK/corpus-$mode"
  local signature="$mode $SMALL_COUNT $LOG_MB $RANDOM_MB $MIXED_FILES $BIG_MB"
  if [ "$(cat "$WORK/.signature-$mode" 2>/dev/null)" != "$signature" ]; then
    rm -rf "$corpus"
    mkdir -p "$corpus"
    echo "Making the $mode corpus in $corpus" >&2
    make_corpus "$corpus" "$mode"
    echo "$signature" >"$WORK/.signature-$mode"
  fi
  rm -rf "$OUT"
  mkdir -p "$OUT"

  # Flat shapes are packed as lists of files (stored under their names), the real trees as
  # one folder each (stored with their paths).
  local list="$WORK/list-$mode.txt" rellist="$WORK/rellist-$mode.txt" tree=""
  case $mode in
    source | docs) tree=$(cd "$corpus" && ls) ;;
  esac
  (cd "$corpus" && find . -type f | sed 's|^\./||' | sort) >"$rellist"
  sed "s|^|$corpus/|" "$rellist" >"$list"
  # The Windows programs read the same list as Windows paths, with Windows line breaks.
  local winlist="$WORK/winlist-$mode.txt"
  [ -n "$WINDOWS_ROWS" ] && sed 's|/|\\|g; s|^|Z:|; s|$|\r|' "$list" >"$winlist"
  local files bytes
  files=$(wc -l <"$list")
  bytes=$(cd "$corpus" && du -sb --apparent-size . | cut -f1)

  local packers="ours" unpackers="ours unzip"
  [ -n "$BASELINE" ] && packers="$packers base" && unpackers="$unpackers base"
  packers="$packers zip$WINDOWS_ROWS"
  unpackers="$unpackers$WINDOWS_ROWS"
  for tool in $TOOLS; do
    case $tool in
      7z) command -v 7z >/dev/null && packers="$packers 7z" && unpackers="$unpackers 7z" ;;
      bsdtar) command -v bsdtar >/dev/null && packers="$packers bsdtar" && unpackers="$unpackers bsdtar" ;;
      python) packers="$packers python" && unpackers="$unpackers python" ;;
    esac
  done

  pack() {
    local tool=$1 archive="$OUT/$1.zip" cli
    rm -f "$archive"
    case $tool in
      win64 | win32)
        if [ -n "$tree" ]; then
          measure "$corpus" "${WIN_WINE[$tool]}" "${WIN_EXE[$tool]}" pack "$(windows_path "$archive")" \
            "$(windows_path "$corpus/$tree")"
        else
          measure "$corpus" "${WIN_WINE[$tool]}" "${WIN_EXE[$tool]}" pack "$(windows_path "$archive")" \
            --from "$(windows_path "$winlist")"
        fi
        return
        ;;
    esac
    if [ -n "$tree" ]; then
      case $tool in
        ours | base) cli=$CLI; [ "$tool" = base ] && cli=$BASELINE; measure "$corpus" "$cli" pack "$archive" "$tree" ;;
        zip) measure "$corpus" zip -6 -q -r "$archive" "$tree" ;;
        7z) measure "$corpus" 7z a -tzip -mx5 -mmt2 "$archive" "$tree" ;;
        bsdtar) measure "$corpus" bsdtar --format zip -cf "$archive" "$tree" ;;
        python) measure "$corpus" python3 -m zipfile -c "$archive" "$tree" ;;
      esac
      return
    fi
    case $tool in
      ours) measure "$corpus" "$CLI" pack "$archive" --from "$list" ;;
      base) measure "$corpus" "$BASELINE" pack "$archive" --from "$list" ;;
      zip) measure "$corpus" sh -c 'zip -6 -q -j "$1" -@ <"$2"' sh "$archive" "$list" ;;
      7z) measure "$corpus" 7z a -tzip -mx5 -mmt2 "$archive" "@$rellist" ;;
      bsdtar) measure "$corpus" bsdtar --format zip -cf "$archive" -T "$rellist" ;;
      python) measure "$corpus" sh -c 'xargs -d "\n" python3 -m zipfile -c "$1" <"$2"' sh "$archive" "$rellist" ;;
    esac
  }

  # Every unpacker extracts zip -6's archive, into an empty folder or over unzip's own
  # extraction of it (copied afresh before each run, outside the timing).
  unpack() {
    local tool=$1 over=$2 archive="$OUT/zip.zip" dest="$OUT/unpacked-$1"
    rm -rf "$dest"
    local reference="$OUT/reference"
    case $tool in win64 | win32) reference="$OUT/reference-windows" ;; esac
    if [ "$over" = over ]; then cp -a "$reference" "$dest"; else mkdir -p "$dest"; fi
    case $tool in
      ours) measure "$OUT" "$CLI" unpack "$archive" "$dest" ;;
      base) measure "$OUT" "$BASELINE" unpack "$archive" "$dest" ;;
      unzip) measure "$OUT" unzip -q -o "$archive" -d "$dest" ;;
      7z) measure "$OUT" 7z x -y "-o$dest" "$archive" ;;
      bsdtar) measure "$OUT" bsdtar -xf "$archive" -C "$dest" ;;
      python) measure "$OUT" python3 -m zipfile -e "$archive" "$dest" ;;
      win64 | win32)
        measure "$OUT" "${WIN_WINE[$tool]}" "${WIN_EXE[$tool]}" unpack "$(windows_path "$archive")" \
          "$(windows_path "$dest")" ;;
    esac
  }

  # Wine's own costs: each Windows program's start-up ("--version"), taken off its times,
  # and for many files Wine's xcopy of the unpacked tree to a new folder and over a copy of it,
  # less xcopy's own start-up (the copy of an empty folder). A built-in program such as
  # "cmd /c exit" starts 1.5 to 2 times as slowly as ours, so it is no measure for either.
  local xcopy=""
  [ -n "$WINDOWS_ROWS" ] && [ "$files" -gt 1 ] && xcopy=1
  wine_costs() {
    local row result
    for row in $WINDOWS_ROWS; do
      result=$(measure "$OUT" "${WIN_WINE[$row]}" "${WIN_EXE[$row]}" --version)
      start_times[$row]="${start_times[$row]:-} ${result% *}"
    done
    [ -n "$xcopy" ] || return 0
    rm -rf "$OUT/xcopy" "$OUT/xcopy-empty"
    mkdir "$OUT/xcopy-empty"
    result=$(measure "$OUT" "$WINE64" xcopy /E /I /Q /Y "$(windows_path "$OUT/xcopy-empty")" "$(windows_path "$OUT/xcopy")")
    start_times[xcopy]="${start_times[xcopy]:-} ${result% *}"
    rm -rf "$OUT/xcopy" "$OUT/xcopy-empty"
    result=$(measure "$OUT" "$WINE64" xcopy /E /I /Q /Y "$(windows_path "$OUT/reference-windows")" "$(windows_path "$OUT/xcopy")")
    pack_times[xcopy]="${pack_times[xcopy]:-} ${result% *}"
    rm -rf "$OUT/xcopy"
    cp -a "$OUT/reference-windows" "$OUT/xcopy"
    result=$(measure "$OUT" "$WINE64" xcopy /E /I /Q /Y "$(windows_path "$OUT/reference-windows")" "$(windows_path "$OUT/xcopy")")
    over_times[xcopy]="${over_times[xcopy]:-} ${result% *}"
    rm -rf "$OUT/xcopy"
  }

  # An archive made on Windows must pass Info-ZIP's test and hold the reference tree; the
  # Windows extraction of zip -6's archive must be that tree too. Once per shape, untimed.
  check_windows_row() {
    local row=$1
    unzip -tq "$OUT/$row.zip" >/dev/null || { echo "unzip -t rejects the $(label "$row") archive ($mode)" >&2; exit 1; }
    rm -rf "$OUT/check"
    unzip -q "$OUT/$row.zip" -d "$OUT/check"
    diff -r "$OUT/check" "$OUT/reference" >/dev/null ||
      { echo "the $(label "$row") archive does not hold the corpus ($mode)" >&2; exit 1; }
    rm -rf "$OUT/check"
    same_tree_but_case "$OUT/unpacked-$row" "$OUT/reference" ||
      { echo "$(label "$row")'s extraction differs from unzip's ($mode)" >&2; exit 1; }
  }

  local -A pack_times=() pack_rss=() unpack_times=() unpack_rss=() over_times=() over_rss=() sizes=() start_times=()
  local loads="" round tool result
  echo "Shape $mode: $files files, $bytes bytes; $RUNS round(s)" >&2
  for round in $(seq 1 "$RUNS"); do
    loads="$loads $(cut -d' ' -f1 /proc/loadavg)"
    for tool in $packers; do
      result=$(pack "$tool")
      pack_times[$tool]="${pack_times[$tool]:-} ${result% *}"
      [ "${result#* }" -gt "${pack_rss[$tool]:-0}" ] && pack_rss[$tool]=${result#* }
      sizes[$tool]=$(stat -c %s "$OUT/$tool.zip")
    done
    if [ ! -d "$OUT/reference" ]; then
      mkdir -p "$OUT/reference"
      unzip -q "$OUT/zip.zip" -d "$OUT/reference"
      [ -n "$WINDOWS_ROWS" ] && windows_reference "$OUT/reference" "$OUT/reference-windows" "$OUT/zip.zip"
    fi
    [ -n "$WINDOWS_ROWS" ] && wine_costs
    for tool in $unpackers; do
      result=$(unpack "$tool" empty)
      unpack_times[$tool]="${unpack_times[$tool]:-} ${result% *}"
      [ "${result#* }" -gt "${unpack_rss[$tool]:-0}" ] && unpack_rss[$tool]=${result#* }
      [ "$tool" = ours ] && { diff -r "$OUT/unpacked-ours" "$OUT/reference" >/dev/null ||
        { echo "compactador's extraction differs from unzip's ($mode)" >&2; exit 1; }; }
      case $tool in win64 | win32) [ "$round" = 1 ] && check_windows_row "$tool" ;; esac
      result=$(unpack "$tool" over)
      over_times[$tool]="${over_times[$tool]:-} ${result% *}"
      [ "${result#* }" -gt "${over_rss[$tool]:-0}" ] && over_rss[$tool]=${result#* }
    done
    echo "  round $round done" >&2
  done

  # Our archive must pass Info-ZIP's test.
  unzip -tq "$OUT/ours.zip" >/dev/null || { echo "unzip -t rejects the compactador archive ($mode)" >&2; exit 1; }

  local -A pack_med=() unpack_med=() over_med=()
  for tool in $packers; do pack_med[$tool]=$(median <<<"${pack_times[$tool]}"); done
  for tool in $unpackers; do
    unpack_med[$tool]=$(median <<<"${unpack_times[$tool]}")
    over_med[$tool]=$(median <<<"${over_times[$tool]}")
  done

  echo
  echo "Shape $mode: $files files, $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }') MiB;" \
    "median of $RUNS; $(nproc) cores; load before each round:$loads"
  printf "%-16s %7s %6s %6s %6s | %7s %6s %6s | %7s %6s %6s %6s\n" "pack / unpack" "seconds" "x zip" "size" "MiB" \
    "unpack" "x unz" "x bsd" "over" "x unz" "x bsd" "MiB"
  local unrow
  for tool in ours base zip 7z bsdtar python; do
    unrow=$tool
    [ "$tool" = zip ] && unrow=unzip
    [ -z "${pack_med[$tool]:-}" ] && [ -z "${unpack_med[$unrow]:-}" ] && continue
    local unpack_rss_max=${unpack_rss[$unrow]:-}
    [ -n "${over_rss[$unrow]:-}" ] && [ "${over_rss[$unrow]}" -gt "${unpack_rss_max:-0}" ] && unpack_rss_max=${over_rss[$unrow]}
    printf "%-16s %7s %6s %6s %6s | %7s %6s %6s | %7s %6s %6s %6s\n" \
      "$(label "$tool")" "${pack_med[$tool]:--}" \
      "$(ratio "${pack_med[zip]}" "${pack_med[$tool]:-}")" "$(ratio "${sizes[$tool]:-}" "${sizes[zip]}")" \
      "$(mib "${pack_rss[$tool]:-}")" \
      "${unpack_med[$unrow]:--}" "$(ratio "${unpack_med[unzip]}" "${unpack_med[$unrow]:-}")" \
      "$(ratio "${unpack_med[bsdtar]:-}" "${unpack_med[$unrow]:-}")" \
      "${over_med[$unrow]:--}" "$(ratio "${over_med[unzip]}" "${over_med[$unrow]:-}")" \
      "$(ratio "${over_med[bsdtar]:-}" "${over_med[$unrow]:-}")" "$(mib "$unpack_rss_max")"
  done
  if [ -n "$WINDOWS_ROWS" ]; then windows_table; fi
}

# The Windows rows of a shape, their times less Wine's start-up, against the Linux build
# (x Lin) and against Wine's xcopy of the same tree (x xcp); uses run_shape's medians.
windows_table() {
  local row
  local -A start_med=() net_pack=() net_unpack=() net_over=()
  for row in $WINDOWS_ROWS; do start_med[$row]=$(median <<<"${start_times[$row]}"); done
  minus() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "") print ""; else { d = a - b; printf "%.2f", d < 0 ? 0 : d } }'; }
  for row in $WINDOWS_ROWS; do
    net_pack[$row]=$(minus "${pack_med[$row]}" "${start_med[$row]}")
    net_unpack[$row]=$(minus "${unpack_med[$row]}" "${start_med[$row]}")
    net_over[$row]=$(minus "${over_med[$row]}" "${start_med[$row]}")
  done
  local xcopy_copy="" xcopy_over=""
  if [ -n "${pack_times[xcopy]:-}" ]; then
    start_med[xcopy]=$(median <<<"${start_times[xcopy]}")
    xcopy_copy=$(minus "$(median <<<"${pack_times[xcopy]}")" "${start_med[xcopy]}")
    xcopy_over=$(minus "$(median <<<"${over_times[xcopy]}")" "${start_med[xcopy]}")
  fi
  printf "%-22s %7s %6s %6s %6s %6s | %7s %6s %6s | %7s %6s %6s\n" "windows, less start-up" "pack s" "x Lin" \
    "x xcp" "size" "MiB" "unpack" "x Lin" "x xcp" "over" "x Lin" "x xcp"
  for row in $WINDOWS_ROWS; do
    printf "%-22s %7s %6s %6s %6s %6s | %7s %6s %6s | %7s %6s %6s\n" "$(label "$row")" "${net_pack[$row]}" \
      "$(ratio "${pack_med[ours]}" "${net_pack[$row]}")" "$(ratio "$xcopy_copy" "${net_pack[$row]}")" \
      "$(ratio "${sizes[$row]}" "${sizes[zip]}")" "-" \
      "${net_unpack[$row]}" "$(ratio "${unpack_med[ours]}" "${net_unpack[$row]}")" \
      "$(ratio "$xcopy_copy" "${net_unpack[$row]}")" \
      "${net_over[$row]}" "$(ratio "${over_med[ours]}" "${net_over[$row]}")" "$(ratio "$xcopy_over" "${net_over[$row]}")"
  done
  local taken=""
  for row in $WINDOWS_ROWS; do taken="$taken $(label "$row") ${start_med[$row]} s,"; done
  echo "Wine start-up taken off (median of each round's \"--version\"):${taken%,}"
  [ -n "$xcopy_copy" ] &&
    echo "Wine's xcopy /E /I /Q /Y of the tree, less its start-up (${start_med[xcopy]} s): to a new folder $xcopy_copy s, over a copy $xcopy_over s"
  return 0
}

if [ "$MODE" = all ]; then
  SHAPES="small log incompressible mixed source docs"
else
  SHAPES=$MODE
fi
start_wine
for shape in $SHAPES; do
  run_shape "$shape"
done
echo
echo "x zip / x unz / x bsd: how many times faster than zip -6, unzip, bsdtar -x (above 1: faster);"
echo "size: archive bytes / zip -6's; over: unpacking over an existing copy of the tree; MiB: peak memory"
if [ -n "$WINDOWS_ROWS" ]; then
  echo "windows rows: x Lin: compactador-cli's time / the Windows program's (above 1: the Windows program is"
  echo "faster); x xcp: the time of Wine's xcopy of the tree (what Wine's file handling alone costs) / the"
  echo "Windows program's; MiB is not shown for Wine's processes"
fi
