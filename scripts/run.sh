#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts the capture program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build="${KAVRO_BUILD_DIR:-$root/build}"
if [ -x "$build/bin/Tavrin" ]; then
  exec "$build/bin/Tavrin" "$@"
fi
echo "The capture program is not built yet; running the test suite of what exists."
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
