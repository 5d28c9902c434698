#!/usr/bin/env bash
# Installs what is missing, checks layering and format, builds the suite with
# clang under AddressSanitizer + UndefinedBehaviorSanitizer and runs every test
# there (the benchmarks' short passes too), builds the threaded modules' tests
# under ThreadSanitizer and runs them, the drawing layer's tests with g++'s
# sanitizers on the AVX2 path, and last gives each fuzz target a
# bounded libFuzzer pass in what is left of the time budget. The plain g++
# tree (scripts/build.sh) is the one the programs run from; its tests run with
# `ctest --test-dir build`.
#   KAVRO_CI_BUDGET   seconds from the start by which fuzzing must end (3600;
#                     .ci/run sets 2580)
#   KAVRO_CI_WARN     seconds past which the run calls itself too slow (4500)
#   KAVRO_SKIP_SANITIZERS=1, KAVRO_SKIP_FUZZ=1, KAVRO_SKIP_FORMAT=1 leave a stage out
# Each stage prints its wall, user and system seconds and the machine's load.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
start=$(date +%s)
export CCACHE_BASEDIR="$root"
export KAVRO_CI_DEADLINE="${KAVRO_CI_DEADLINE:-$(( start + ${KAVRO_CI_BUDGET:-3600} ))}"
warn_at=$(( start + ${KAVRO_CI_WARN:-4500} ))

# Rough share of a whole run done when each stage ends, on two cores with an
# empty compiler cache:
# a run that is slower than that pace says so after every stage, long before
# it reaches CI's limit.
declare -A pace=([deps]=1 [layers]=1 [format]=3 [asan-build]=50 [asan-tests]=66 [tsan-build]=83 [tsan-tests]=87)

loud() {
  echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
  echo "!! $*"
  echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
}
# Says it once more when the run really passes the mark, even inside a stage.
( trap 'kill "$timer" 2>/dev/null; exit 0' TERM
  sleep $(( warn_at > $(date +%s) ? warn_at - $(date +%s) : 0 )) >/dev/null 2>&1 &
  timer=$!
  wait "$timer"
  loud "CI has run $(( (warn_at - start) / 60 )) minutes: it is heading past its limit" ) &
watchdog=$!
trap 'kill "$watchdog" 2>/dev/null' EXIT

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
  local elapsed=$(( $(date +%s) - start ))
  echo "==== $name ended ${elapsed} s into the run; load $(cut -d' ' -f1-3 /proc/loadavg)"
  local share="${pace[$name]:-}"
  if [ -n "$share" ] && [ "$elapsed" -gt 120 ]; then
    local projected=$(( elapsed * 100 / share ))
    if [ $(( start + projected )) -gt "$warn_at" ]; then
      loud "at this pace the whole run takes about $(( projected / 60 )) minutes, past $(( (warn_at - start) / 60 ))"
    fi
  fi
}
# A stage whose failure leaves nothing for the later ones to work on.
must() {
  stage "$@"
  if [ "${failed[*]:-}" != "" ] && [ "${failed[-1]}" = "$1" ]; then
    echo "!! $1 failed; stopping"; exit 1
  fi
}

echo "==== $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
must deps bash "$root/scripts/install-deps.sh"
stage layers bash "$root/scripts/check-layers.sh"
if [ "${KAVRO_SKIP_FORMAT:-0}" != "1" ]; then
  stage format bash "$root/scripts/check-format.sh"
fi
if [ "${KAVRO_SKIP_SANITIZERS:-0}" != "1" ]; then
  # The fuzz targets and the benchmarks are built in the same tree as the ASan tests.
  must asan-build bash "$root/scripts/sanitize.sh" asan build
  stage asan-tests bash "$root/scripts/sanitize.sh" asan test
  stage tsan-build bash "$root/scripts/sanitize.sh" tsan build
  stage tsan-tests bash "$root/scripts/sanitize.sh" tsan test
  stage avx2-build bash "$root/scripts/sanitize.sh" avx2 build
  stage avx2-tests bash "$root/scripts/sanitize.sh" avx2 test
fi
if [ "${KAVRO_SKIP_FUZZ:-0}" != "1" ]; then
  stage fuzz bash "$root/scripts/fuzz.sh"
fi

elapsed=$(( $(date +%s) - start ))
echo "CI took ${elapsed}s"
[ $(( start + elapsed )) -gt "$warn_at" ] && loud "CI took $(( elapsed / 60 )) minutes, past $(( (warn_at - start) / 60 ))"
if [ ${#failed[@]} -ne 0 ]; then
  echo "failed stages: ${failed[*]}"
fi
echo "stages: $passed passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
