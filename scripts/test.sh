#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs every test, then gives
# each fuzz target a short libFuzzer pass.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/check-layers.sh"
bash "$root/scripts/build.sh"
build="${KAVRO_BUILD_DIR:-$root/build}"
jobs="${KAVRO_JOBS:-$(nproc)}"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
if [ "${KAVRO_SKIP_FUZZ:-0}" != "1" ]; then
  bash "$root/scripts/fuzz.sh"
fi
