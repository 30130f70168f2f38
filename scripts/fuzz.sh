#!/usr/bin/env bash
# Runs one fuzz target for as long as asked: scripts/fuzz.sh <target> <seconds> [jobs].
# Builds the clang fuzz preset's program for the target, seeds it with the committed corpus
# (fuzz/corpus/<target>/) and keeps what it finds in build/fuzz/found/<target>/, apart from
# the committed inputs. A fault leaves its input in build/fuzz/faults/<target>/ and ends the
# run with a failure; `scripts/fuzz.sh` with no argument lists the targets.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=$(ls fuzz/targets/*.cpp | xargs -n1 basename | sed 's/\.cpp$//')
if [ $# -lt 2 ]; then
    echo "usage: scripts/fuzz.sh <target> <seconds> [jobs]; targets:" >&2
    echo "$targets" >&2
    exit 2
fi
target=$1
seconds=$2
jobs=${3:-1}
if ! grep -qx "$target" <<<"$targets"; then
    echo "scripts/fuzz.sh: no target named $target" >&2
    exit 2
fi

scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "fuzz_$target"

found=build/fuzz/found/$target
faults=build/fuzz/faults/$target
mkdir -p "$found" "$faults"
options=(-max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -malloc_limit_mb=512
         -artifact_prefix="$faults/" -print_final_stats=1)
[ -f "fuzz/dict/$target.dict" ] && options+=(-dict="fuzz/dict/$target.dict")
# With several jobs, each runs the whole time, sharing what it finds through $found.
if [ "$jobs" -gt 1 ]; then
    options+=(-fork="$jobs")
fi
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer
exec "build/fuzz/fuzz/fuzz_$target" "${options[@]}" "$found" "fuzz/corpus/$target"
