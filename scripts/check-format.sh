#!/usr/bin/env bash
# Fails when a C++ file differs from what the project's .clang-format makes of it. With a
# revision argument, checks only the files changed since that revision.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
    mapfile -t files < <(git diff --name-only --diff-filter=d "$1" -- '*.cpp' '*.hpp')
else
    mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
fi
[ ${#files[@]} -eq 0 ] && exit 0
clang-format --dry-run --Werror "${files[@]}"
