#!/usr/bin/env bash
# Fails, listing the files, when a tracked C++ source drifts from the root
# .clang-format. "--fix" rewrites those files in place instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
fix=0
[ "${1:-}" = "--fix" ] && fix=1
format="${CLANG_FORMAT:-clang-format}"
# Tracked sources only: build trees and generated code are never tracked.
files=()
while IFS= read -r f; do
  [ -f "$f" ] && files+=("$f")
done < <(git ls-files -- '*.h' '*.cpp' | grep -Ev '^build[^/]*/')
# clang-format names each drifting file in its "error:" lines; batches run in
# parallel, each filtered to whole lines so their output cannot interleave.
mapfile -t drift < <(printf '%s\0' "${files[@]}" |
  xargs -0 -n 40 -P "$(nproc)" sh -c '"$0" --dry-run -Werror "$@" 2>&1 |
    sed -u -n -E "s/^([^ :]+):[0-9]+:[0-9]+: (error|warning):.*/\1/p"' "$format" | sort -u)
if [ ${#drift[@]} -eq 0 ]; then
  echo "format: ${#files[@]} files follow .clang-format"
  exit 0
fi
if [ $fix -eq 1 ]; then
  "$format" -i "${drift[@]}"
  echo "format: rewrote ${#drift[@]} files"
  exit 0
fi
echo "format: ${#drift[@]} of ${#files[@]} files drift from .clang-format (scripts/check-format.sh --fix rewrites them):"
printf '  %s\n' "${drift[@]}"
exit 1
