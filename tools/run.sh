#!/usr/bin/env bash
# Builds the window, and only what it needs (no test suites, a build folder of its own),
# then starts it. RUN_BUILD_DIR names another build folder (build/window by default).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${RUN_BUILD_DIR:-build/window}

bash tools/install-deps.sh run
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOMPACTADOR_BUILD_TESTS=OFF -DCOMPACTADOR_BUILD_GUI=ON

# Without a display Qt stops with a page about platform plugins: say what is missing, and
# what works without one, before the build takes its minutes.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "tools/run.sh: no display to show the window on (DISPLAY is not set); the command-line program needs none: cmake --build $BUILD --target compactador-cli && $BUILD/cli/compactador-cli --help" >&2
  exit 1
fi

cmake --build "$BUILD" -j "$(nproc)" --target compactador
exec "$BUILD/app/qt/compactador" "$@"
