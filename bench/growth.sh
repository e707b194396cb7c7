#!/usr/bin/env bash
# How each method's cost grows with the number of keys, at a 100 MB budget:
# time per key and keys written per key (moved/N) for 10 M, 100 M and 1 G
# keys (multiway and quicksort) and 10 M, 100 M and 400 M keys (the two heap
# methods, whose heap steps make them slower). Prints a Markdown table.
#
#   bench/growth.sh [BENCH]    BENCH: the sortbench-bench binary
#                              (default build/release/bench/sortbench-bench)
# A file of 1 G keys takes 2 GB; the run needs about three times that free
# in the temporary folder.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${1:-$root/build/release/bench/sortbench-bench}"

echo "| method | N | seconds | ns per key | runs | passes | moved/N |"
echo "|---|---:|---:|---:|---:|---:|---:|"
run() {
    local method="$1" keys="$2"
    "$bench" --method "$method" --keys "$keys" --memory 100mb --buffer 8192 2>/dev/null |
        awk -v method="$method" -v keys="$keys" '
            $1 == method && $3 == "s" {
                match($0, /runs [0-9]+/); runs = substr($0, RSTART + 5, RLENGTH - 5)
                match($0, /(passes|partition steps) [0-9]+/)
                passes = substr($0, RSTART, RLENGTH); sub(/[^0-9]+/, "", passes)
                printf "| %s | %d | %.2f | %.1f | %s | %s | %s |\n",
                       method, keys, $2, $2 * 1e9 / keys, runs, passes, $NF
            }'
}
for keys in 10000000 100000000 1000000000; do
    run multiway "$keys"
    run quicksort "$keys"
done
for keys in 10000000 100000000 400000000; do
    run replacement "$keys"
    run polyphase "$keys"
done
