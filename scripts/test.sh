#!/usr/bin/env bash
# Installs what is missing, checks layering and format, builds the suite with
# g++ and runs every test, then again under AddressSanitizer +
# UndefinedBehaviorSanitizer (every test) and ThreadSanitizer (the threaded
# modules), and last gives each fuzz target a bounded libFuzzer pass in what
# is left of the time budget.
#   KAVRO_CI_BUDGET   seconds from the start by which fuzzing must end (4800)
#   KAVRO_SKIP_SANITIZERS=1, KAVRO_SKIP_FUZZ=1, KAVRO_SKIP_FORMAT=1 leave a stage out
# Each stage prints its wall, user and system seconds.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
start=$(date +%s)
export CCACHE_BASEDIR="$root"
export KAVRO_CI_DEADLINE="${KAVRO_CI_DEADLINE:-$(( start + ${KAVRO_CI_BUDGET:-4800} ))}"
build="${KAVRO_BUILD_DIR:-$root/build}"
jobs="${KAVRO_JOBS:-$(nproc)}"

passed=0
failed=()
stage() {
  local name="$1"; shift
  echo "==== $name"
  local TIMEFORMAT="==== $name: %0R s wall, %0U s user, %0S s sys"
  if time "$@"; then
    passed=$((passed + 1))
  else
    failed+=("$name")
  fi
}
# A stage whose failure leaves nothing for the later ones to work on.
must() {
  stage "$@"
  if [ "${failed[*]:-}" != "" ] && [ "${failed[-1]}" = "$1" ]; then
    echo "!! $1 failed; stopping"; exit 1
  fi
}

must deps bash "$root/scripts/install-deps.sh"
stage layers bash "$root/scripts/check-layers.sh"
if [ "${KAVRO_SKIP_FORMAT:-0}" != "1" ]; then
  stage format bash "$root/scripts/check-format.sh"
fi
must build bash "$root/scripts/build.sh"
stage tests ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
if [ "${KAVRO_SKIP_SANITIZERS:-0}" != "1" ]; then
  # The fuzz targets are built in the same tree as the ASan tests.
  stage asan-build bash "$root/scripts/sanitize.sh" asan build
  stage asan-tests bash "$root/scripts/sanitize.sh" asan test
  stage tsan-build bash "$root/scripts/sanitize.sh" tsan build
  stage tsan-tests bash "$root/scripts/sanitize.sh" tsan test
fi
if [ "${KAVRO_SKIP_FUZZ:-0}" != "1" ]; then
  stage fuzz bash "$root/scripts/fuzz.sh"
fi

echo "CI took $(( $(date +%s) - start ))s"
if [ ${#failed[@]} -ne 0 ]; then
  echo "failed stages: ${failed[*]}"
fi
echo "stages: $passed passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
