#!/usr/bin/env bash
# Builds and runs every test: a normal build, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer (with clang), then the suites of the
# threaded packing code under ThreadSanitizer, then the Windows cross builds under Wine
# (tools/test-windows.sh), then the three fuzzers for a bounded time each: the reader, the
# adding path and the chunk join's block locator; then the README's start command on a display of its own
# (tools/test-start-command.sh), and the release packages made from the builds above and
# checked (tools/package.sh, tools/check-packages.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

export QT_QPA_PLATFORM=offscreen
JOBS=$(nproc)

echo "== build and test =="
# Every option is given, so that a build folder configured earlier with other settings (no
# tests, no window) cannot turn a stage into a smaller one; ctest fails when it finds no tests.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCOMPACTADOR_BUILD_TESTS=ON -DCOMPACTADOR_BUILD_GUI=ON -DCOMPACTADOR_SANITIZE=OFF -DCOMPACTADOR_TSAN=OFF \
  -DCOMPACTADOR_FUZZ=OFF -DCOMPACTADOR_TEST_HOOKS=ON
cmake --build build/release -j "$JOBS"
ctest --test-dir build/release --output-on-failure --no-tests=error -j "$JOBS" \
  --output-junit "$PWD/build/release/ctest-results.xml"
# A case that skips for want of a tmpfs must have run where this machine can mount one.
TMPFS_PROBE=$(mktemp -d)
if mount -t tmpfs -o size=64k tmpfs "$TMPFS_PROBE" 2>/dev/null; then
  umount "$TMPFS_PROBE"
  python3 - build/release/ctest-results.xml <<'PY'
import sys, xml.etree.ElementTree as tree
skipped = [case.get("name") for case in tree.parse(sys.argv[1]).iter("testcase")
           if case.get("status") == "notrun" and "tmpfs" in (case.findtext("system-out") or "")]
for name in skipped:
    print(f"error: {name} skipped for want of a tmpfs, which this machine can mount", file=sys.stderr)
sys.exit(1 if skipped else 0)
PY
fi
rmdir "$TMPFS_PROBE"

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer =="
CC=clang CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCOMPACTADOR_BUILD_TESTS=ON -DCOMPACTADOR_BUILD_GUI=ON -DCOMPACTADOR_SANITIZE=ON -DCOMPACTADOR_TSAN=OFF \
  -DCOMPACTADOR_FUZZ=ON -DCOMPACTADOR_TEST_HOOKS=ON
cmake --build build/sanitize -j "$JOBS"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/sanitize --output-on-failure --no-tests=error -j "$JOBS"

echo "== build and test the threaded code with ThreadSanitizer =="
THREADED_SUITES=(add_files_test deflate_chunks_test pack_pipeline_test pack_command_test pack_folders_test pack_interop_test window_behaviour_test)
CC=clang CXX=clang++ cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCOMPACTADOR_BUILD_TESTS=ON -DCOMPACTADOR_BUILD_GUI=OFF -DCOMPACTADOR_SANITIZE=OFF -DCOMPACTADOR_TSAN=ON \
  -DCOMPACTADOR_FUZZ=OFF -DCOMPACTADOR_TEST_HOOKS=ON
cmake --build build/tsan -j "$JOBS" --target "${THREADED_SUITES[@]}"
for suite in "${THREADED_SUITES[@]}"; do
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "build/tsan/tests/$suite"
done

echo "== Windows: MinGW-w64 cross builds, tested under Wine =="
bash tools/test-windows.sh

# Every fuzzer must exist: a sanitizer build folder configured once with another compiler
# than clang stops at configuring (the fuzzers need clang), and a missing fuzzer fails here
# instead of being skipped.
for fuzzer in zip_reader_fuzzer zip_writer_fuzzer deflate_locator_fuzzer; do
  if [ ! -x "build/sanitize/tests/fuzz/$fuzzer" ]; then
    echo "error: build/sanitize/tests/fuzz/$fuzzer was not built" >&2
    exit 1
  fi
done
echo "== fuzz the archive reader for 60 seconds =="
bash tests/fuzz/run.sh build/sanitize/tests/fuzz/zip_reader_fuzzer 60
echo "== fuzz adding entries for 60 seconds =="
bash tests/fuzz/run.sh build/sanitize/tests/fuzz/zip_writer_fuzzer 60
echo "== fuzz the chunk join's block locator against zlib for 60 seconds =="
bash tests/fuzz/run.sh build/sanitize/tests/fuzz/deflate_locator_fuzzer 60

echo "== the start command, bash tools/run.sh, shows the window =="
bash tools/test-start-command.sh

echo "== the install's kill hook is in the test builds only =="
# The start command's build has the default options, as the release packages do: the hook,
# and with it the name of its variable, is not in its program at all.
HOOK_VARIABLE=COMPACTADOR_TEST_KILL_INSTALL
grep -q "$HOOK_VARIABLE" build/release/cli/compactador-cli ||
  { echo "error: the test build has no kill hook, so this check cannot tell" >&2; exit 1; }
if grep -q "$HOOK_VARIABLE" "${RUN_BUILD_DIR:-build/window}/app/qt/compactador"; then
  echo "error: a build with the default options reads $HOOK_VARIABLE" >&2
  exit 1
fi

echo "== release packages, from the builds above =="
rm -rf build/package-check
PACKAGE_LINUX_BUILD=build/release PACKAGE_WINDOWS_BUILDS=build/windows DIST_DIR=build/package-check \
  bash tools/package.sh
bash tools/check-packages.sh build/package-check build/release
