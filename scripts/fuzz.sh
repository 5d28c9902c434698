#!/usr/bin/env bash
# Builds every fuzz target in the AddressSanitizer tree (scripts/sanitize.sh
# asan: its libraries are instrumented for libFuzzer too) and gives each a
# short, bounded pass starting from its seed corpus.
# KAVRO_FUZZ_SECONDS caps the time per target (default 20), and
# KAVRO_FUZZ_TOTAL_SECONDS the time of all targets together (default 1220,
# 61 targets at 20 s): more targets each get less, so the stage costs no more
# as readers are added. When KAVRO_CI_DEADLINE (epoch seconds) is set, the
# targets share what is left until then, so a slow machine fuzzes less instead
# of overrunning; with no time left each target still runs its seed corpus once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAVRO_ASAN_BUILD_DIR:-$root/build-asan}"
seconds="${KAVRO_FUZZ_SECONDS:-20}"
total="${KAVRO_FUZZ_TOTAL_SECONDS:-1220}"
jobs="${KAVRO_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
KAVRO_ASAN_BUILD_DIR="$build" bash "$root/scripts/sanitize.sh" asan configure
cmake --build "$build" -j "$jobs" --target kavro_fuzzers
shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets built"; exit 1
fi
per_target=$(( total / ${#targets[@]} ))
[ "$per_target" -lt "$seconds" ] && seconds=$per_target
# Each target runs on one core, so the targets run side by side; at most
# four at once, as each may take up to its 2 GiB memory limit.
[ "$jobs" -gt 4 ] && jobs=4
if [ -n "${KAVRO_CI_DEADLINE:-}" ]; then
  left=$(( KAVRO_CI_DEADLINE - $(date +%s) ))
  share=$(( left > 0 ? left * jobs / ${#targets[@]} : 0 ))
  [ "$share" -lt "$seconds" ] && seconds=$share
  echo "== ${#targets[@]} fuzz targets, ${seconds}s each, $jobs at a time (${left}s left before the deadline)"
fi
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
# Inputs that fail are kept here, named by the target.
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

fuzz_one() {
  local f="$1" name corpus_src work
  name="$(basename "$f")"; name="${name#fuzz_}"
  corpus_src="$(find "$root" -path "*/fuzz/corpus/$name" -type d -not -path "$root/build*" | head -n 1)"
  work="$logs/$name.corpus"
  mkdir -p "$work"
  [ -n "$corpus_src" ] && cp -r "$corpus_src/." "$work/" 2>/dev/null
  local bound=(-runs=0)
  [ "$seconds" -gt 0 ] && bound=(-max_total_time="$seconds")
  if QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 \
      LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0" \
      UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/sanitizers/ubsan.supp" \
      "$f" "${bound[@]}" -rss_limit_mb=2048 -max_len=65536 -print_final_stats=0 \
      -artifact_prefix="$artifacts/$name-" "$work" > "$logs/$name.log" 2>&1; then
    touch "$logs/$name.ok"
  fi
  rm -rf "$work"
}

for f in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$f" &
done
wait

status=0
for f in "${targets[@]}"; do
  name="$(basename "$f")"; name="${name#fuzz_}"
  if [ -f "$logs/$name.ok" ]; then
    echo "== $name: $(grep -E "^#[0-9]+.*(DONE|INITED)" "$logs/$name.log" | tail -n 1)"
  else
    echo "!! fuzz target $name failed:"; tail -n 60 "$logs/$name.log"; status=1
  fi
done
exit $status
