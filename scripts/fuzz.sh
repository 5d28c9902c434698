#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer and gives each a short,
# bounded pass starting from its seed corpus. KAVRO_FUZZ_SECONDS sets the
# time per target (default 20).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAVRO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${KAVRO_FUZZ_SECONDS:-20}"
jobs="${KAVRO_JOBS:-$(nproc)}"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRO_FUZZ=ON
fi
cmake --build "$build" -j "$jobs" --target kavro_fuzzers
status=0
shopt -s nullglob
for f in "$build"/fuzz/fuzz_*; do
  name="$(basename "$f")"; name="${name#fuzz_}"
  corpus_src="$(find "$root" -path "*/fuzz/corpus/$name" -type d -not -path "$root/build*" | head -n 1)"
  work="$(mktemp -d)"
  [ -n "$corpus_src" ] && cp -r "$corpus_src/." "$work/" 2>/dev/null || true
  echo "== fuzzing $name for ${seconds}s"
  if ! QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 "$f" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=0 "$work" > "$work.log" 2>&1; then
    echo "!! fuzz target $name failed:"; tail -n 60 "$work.log"; status=1
  else
    grep -E "^#[0-9]+.*DONE" "$work.log" | tail -n 1 || true
  fi
  rm -rf "$work" "$work.log"
done
exit $status
