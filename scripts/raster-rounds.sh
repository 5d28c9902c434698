#!/usr/bin/env bash
# The full sharp redraw's processor time against the baseline rasteriser, in rounds taking turns.
# The baseline is today's tree with the rasteriser of the commit before the vector edges: its
# StrokeCoverage built apart as libkavro_gdi.so and libkavro_gdiplus.so, loaded in place of
# today's through LD_LIBRARY_PATH (the benchmark finds its libraries by a run path, which that
# variable comes before). Prints each round's processor time in tiles (the benchmark's median of
# its redraws), the ratio to the baseline, the load and the checksums, then the median ratio.
#   raster-rounds.sh setup DIR         makes the baseline's tree in DIR (a detached worktree) and
#                                      builds the two libraries there
#   raster-rounds.sh run DIR N [full]  N rounds of `--quick --redraw` (full: `--redraw`) with this
#                                      tree's build/ against DIR's; KAVRO_OTHER=TREE adds a third
#                                      tree's libraries to each round (the tree before a change);
#                                      KAVRO_CURRENT_FIRST=1 runs this tree's before that one
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
step="${1:?usage: raster-rounds.sh setup|run DIR [N] [full]}"
dir="${2:?usage: raster-rounds.sh setup|run DIR [N] [full]}"
# The commit whose rasteriser the vector edges replaced (its first parent is the baseline).
vector_edges=d0b4cb09d0b477eafecd2ad87cc6d33bb9468ed6

if [ "$step" = setup ]; then
  git -C "$root" worktree add --detach "$dir" HEAD || exit 1
  for f in StrokeCoverage.cpp StrokeCoverage.h; do
    git -C "$root" show "$vector_edges^:platform/gdi/$f" > "$dir/platform/gdi/$f" || exit 1
  done
  cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" || exit 1
  exec nice -n 5 ninja -C "$dir/build" -j "${KAVRO_JOBS:-4}" kavro_gdi kavro_gdiplus
fi
[ "$step" = run ] || { echo "unknown step: $step" >&2; exit 2; }

rounds="${3:-5}"
args=(--quick --redraw)
[ "${4:-}" = full ] && args=(--redraw)
bin="$root/build/bench/bench_view_speed"
[ -x "$bin" ] || { echo "build bench_view_speed first" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
libs() { echo "$1/build/platform/gdi:$1/build/platform/gdiplus"; }
# One run: "processor-ms wall-ms checksum/checksum".
measure() {
  local out
  out="$(LD_LIBRARY_PATH="$1" "$bin" "${args[@]}" 2>&1)"
  local times sums
  times="$(sed -n 's/.*full redraw.*: \([0-9.]*\) ms (\([0-9.]*\) ms of processor.*/\2 \1/p' <<< "$out")"
  sums="$(sed -n 's/.*at once \([0-9a-f]*\), the view.s window after the redraw \([0-9a-f]*\).*/\1\/\2/p' <<< "$out")"
  echo "$times $sums"
}
ratio() { awk -v c="$1" -v b="$2" 'BEGIN { printf "%.3f", c / b }'; }
median() {
  sort -n | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2;
    printf "%.3f (%s-%s)", m, a[1], a[NR] }'
}
current=() other=()
for ((i = 1; i <= rounds; i++)); do
  load="$(cut -d' ' -f1 /proc/loadavg)"
  read -r bp bw bs <<< "$(measure "$(libs "$dir")")"
  line="round $i, load $load: baseline $bp ms ($bw ms wall, $bs)"
  runs=(current)
  [ -n "${KAVRO_OTHER:-}" ] && runs=(other current)
  [ -n "${KAVRO_OTHER:-}" ] && [ "${KAVRO_CURRENT_FIRST:-}" = 1 ] && runs=(current other)
  for which in "${runs[@]}"; do
    if [ "$which" = other ]; then
      read -r p w s <<< "$(measure "$(libs "$KAVRO_OTHER")")"
    else
      read -r p w s <<< "$(measure "")"
    fi
    r="$(ratio "$p" "$bp")"
    if [ "$which" = other ]; then other+=("$r"); else current+=("$r"); fi
    line="$line; $which $p ms ($w ms wall, $s) $r x"
  done
  echo "$line"
done
[ -n "${KAVRO_OTHER:-}" ] && echo "other: median $(printf '%s\n' "${other[@]}" | median) x the baseline"
echo "current: median $(printf '%s\n' "${current[@]}" | median) x the baseline over $rounds rounds," \
  "load now $(cut -d' ' -f1-3 /proc/loadavg)"
