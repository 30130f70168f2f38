#!/usr/bin/env bash
# Plays one game on a bundled board: the server's live display in this terminal and two random
# clients in the background. Their transcripts and the server's protocol logs go to a fresh
# temporary folder, named before and after the game.
# Usage: scripts/demo.sh [EXECUTABLE [BOARD]]
set -euo pipefail

exe=${1:-build/dev/chomplet}
board=${2:-data/boards/grid-20x10.csv}
dir=$(mktemp -d "${TMPDIR:-/tmp}/chomplet-demo.XXXXXX")

# Whether something listens on TCP port $1 (state 0A in the kernel's socket tables).
listening() {
    local hex
    hex=$(printf '%04X' "$1")
    awk '$4 == "0A" { print $2 }' /proc/net/tcp /proc/net/tcp6 2>/dev/null | grep -qi ":$hex\$"
}
port=$((20000 + RANDOM % 40000))
while listening "$port"; do
    port=$((20000 + RANDOM % 40000))
done

echo "Transcripts and protocol logs: $dir"
echo "The game plays on port $port. When it has ended, press Ctrl-C to quit."
sleep 3

# The first client to connect is team 1, so the second one starts a little later.
play() {
    sleep "$1"
    "$exe" client -team-name "$2" -port "$port" -num-chomplets 12 -move-time 0.2 \
        >"$dir/client-$2.txt" 2>"$dir/client-$2.err"
}
play 1 red &
play 1.5 green &

# Ctrl-C ends the server (which restores the terminal); the script goes on to say where the
# files are.
interrupted=0
trap 'interrupted=1' INT
status=0
"$exe" server -data-file "$board" -port "$port" -num-chomplets 12 -time-delay 0.3 \
    -protocol-log-file-team-1 "$dir/protocol-team-1.log" \
    -protocol-log-file-team-2 "$dir/protocol-team-2.log" || status=$?
wait || true
echo "Transcripts and protocol logs: $dir"
# Ctrl-C is the way out, not a failure.
[ "$interrupted" -eq 1 ] && exit 0
exit "$status"
