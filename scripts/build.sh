#!/usr/bin/env bash
# Configures and builds the suite into build/ (or $KAVRO_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAVRO_BUILD_DIR:-$root/build}"
jobs="${KAVRO_JOBS:-$(nproc)}"
if [ ! -f "$build/build.ninja" ]; then
  # Line tables are enough for every backtrace and keep objects a tenth of the size: the
  # build and its links are a quarter quicker than with full debugging information.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
fi
cmake --build "$build" -j "$jobs"
