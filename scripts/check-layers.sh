#!/usr/bin/env bash
# Checks the layer order of cmake/layers.txt: every #include of a project header goes from a
# folder to itself or to a folder listed before it. Then, unless given --includes-only, checks
# that every public header compiles on its own (the *_impl.hpp bodies, which their header
# includes at its end, excepted).
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t layers < <(grep -v '^#' cmake/layers.txt | grep -v '^$')
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.hpp' |
                     grep -v '^build/')

# The include order, in one pass of awk over every file.
printf '%s\n' "${layers[@]}" | awk '
    # The folder of a path: the longest layer that is a prefix of it.
    function layer_of(path,    i, best) {
        best = 0
        for (i = 1; i <= n; i++)
            if (index(path, layer[i] "/") == 1 && length(layer[i]) > length(layer[best]))
                best = i
        return best
    }
    NR == FNR { layer[++n] = $0; next }
    FNR == 1 { from = layer_of(FILENAME) }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
        target = $0
        sub(/^[^"]*"/, "", target)
        sub(/".*$/, "", target)
        to = layer_of(target)
        if (from == 0 || to == 0) next
        if (to > from) {
            printf "%s:%d: includes %s, from %s, which cmake/layers.txt lists after %s\n",
                   FILENAME, FNR, target, layer[to], layer[from]
            bad = 1
        }
    }
    END { exit bad }
' - "${files[@]}"

[ "${1:-}" = "--includes-only" ] && exit 0

# Every public header compiles on its own: a header that leans on what its includer included
# first breaks the next file that includes it first. A module's .cpp includes its own header
# first, which proves that header wherever the .cpp is compiled alone (every build but the
# sanitizers' batches); the headers with no .cpp of their own are compiled alone here.
status=0
alone=()
for header in "${files[@]}"; do
    case "$header" in *.hpp) ;; *) continue ;; esac
    case "$header" in */test/* | *_impl.hpp) continue ;; esac
    source="${header%.hpp}.cpp"
    if [ -f "$source" ]; then
        first=$(grep -m1 '^#include' "$source" || true)
        if [ "$first" != "#include \"$header\"" ]; then
            echo "$source: includes $header first, not ${first#\#include }"
            status=1
        fi
    else
        alone+=("$header")
    fi
done
printf '%s\n' "${alone[@]}" | xargs -P "$(nproc)" -I{} sh -c \
    "echo '#include \"{}\"' | c++ -std=c++20 -fsyntax-only -I. -x c++ - ||
     { echo '{}: does not compile on its own'; exit 255; }" || status=1
exit $status
