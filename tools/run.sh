#!/usr/bin/env bash
# Builds the window, and only what it needs (no test suites, a build folder of its own),
# then starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build/window -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOMPACTADOR_BUILD_TESTS=OFF
cmake --build build/window -j "$(nproc)" --target compactador
exec build/window/app/compactador "$@"
