#!/usr/bin/env bash
# Runs the archive reader fuzzer for a bounded time on a corpus seeded with the fixture
# archives. Usage: run.sh FUZZER_BINARY SECONDS
# Exits non-zero when the fuzzer finds a crash (the input is kept and its path printed),
# or when it leaves anything behind in its temporary or working folders.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 FUZZER_BINARY SECONDS" >&2
  exit 2
fi
fuzzer=$(realpath "$1")
seconds=$2
fixtures="$(cd "$(dirname "$0")/../fixtures" && pwd)"

work=$(mktemp -d)
mkdir -p "$work/corpus" "$work/tmp" "$work/cwd" "$work/artifacts"
cp "$fixtures"/*.zip "$work/corpus/"

status=0
(cd "$work/cwd" && TMPDIR="$work/tmp" "$fuzzer" -max_total_time="$seconds" -max_len=65536 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus") || status=$?

if [ "$status" -ne 0 ]; then
  echo "fuzzer failed with status $status; inputs kept in $work/artifacts" >&2
  exit "$status"
fi
# Every extraction happens in a folder under TMPDIR that is removed afterwards; nothing
# may remain there or in the working folder.
leftovers=$(find "$work/tmp" "$work/cwd" -mindepth 1 | head -n 20)
if [ -n "$leftovers" ]; then
  echo "the fuzzer left files behind:" >&2
  echo "$leftovers" >&2
  exit 1
fi
rm -rf "$work"
