#!/usr/bin/env bash
# The layer check on a small tree of its own: a library `lib` with an area `lib/low` that has an
# area `lib/low/leaf`, and a program `app` above them. Each row includes one header from one
# file and says whether the check must pass.
set -euo pipefail
script="$(cd "$(dirname "$0")/.." && pwd)/check-layers.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

failures=0
check() {  # check <pass|fail> <including file> <included header>
    local expect=$1 from=$2 to=$3 out status
    rm -rf "$tree"/*
    mkdir -p "$tree/scripts" "$tree/cmake" "$tree/lib/low/leaf" "$tree/app"
    cp "$script" "$tree/scripts/"
    printf '%s\n' '# bottom up' lib/low/leaf lib/low lib app > "$tree/cmake/layers.txt"
    for header in lib/low/leaf/a.hpp lib/low/b.hpp lib/c.hpp app/d.hpp; do
        echo '#pragma once' > "$tree/$header"
    done
    mkdir -p "$tree/$(dirname "$from")"
    printf '#include <vector>\n#include "%s"\n' "$to" >> "$tree/$from"
    git -C "$tree" init -q
    status=0
    out=$("$tree/scripts/check-layers.sh" --includes-only 2>&1) || status=$?
    if { [ "$expect" = pass ] && [ $status -ne 0 ]; } ||
       { [ "$expect" = fail ] && { [ $status -eq 0 ] || ! grep -q "includes $to" <<<"$out"; }; }; then
        echo "FAILED: $from including $to should $expect; the check said (status $status):"
        echo "$out"
        failures=$((failures + 1))
    fi
}

check pass lib/low/b.hpp lib/low/leaf/a.hpp        # an area includes its own area
check pass lib/c.hpp lib/low/leaf/a.hpp            # a folder includes its areas' areas
check pass app/d.hpp lib/c.hpp                     # a later layer includes an earlier one
check pass lib/low/test/b_test.cpp lib/low/b.hpp   # a test belongs to its folder
check pass lib/low/leaf/x.cpp lib/low/leaf/a.hpp   # a folder includes itself
check pass lib/c.hpp vector/not_ours.hpp           # a header of no layer is not ours to order
check fail lib/low/leaf/x.cpp lib/low/b.hpp        # an area includes the folder above it
check fail lib/low/b.hpp lib/c.hpp
check fail lib/low/test/b_test.cpp app/d.hpp       # tests stay in their layer too
check fail lib/c.hpp app/d.hpp

[ $failures -eq 0 ] && echo "check-layers: every row as expected"
exit $failures
