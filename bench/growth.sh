#!/usr/bin/env bash
# How each method's cost grows with the number of keys, at a 100 MB budget
# and a buffer setting of 8192. Prints a Markdown table.
#
#   bench/growth.sh [BENCH]
#       Time per key and keys written per key (moved/N) for 10 M, 100 M and
#       1 G keys (multiway and quicksort) and 10 M, 100 M and 400 M keys (the
#       two heap methods, whose heap steps make them slower).
#   bench/growth.sh --stxxl [--cache-limit SIZE] [--keys "N ..."] [--method NAME] [BENCH]
#       Each method's time over STXXL's in the same bench run, one run per
#       size: 100 M, 1 G and 2 G keys unless --keys lists others. With
#       --cache-limit the runs are out of the page cache (see sortbench-bench
#       --help), and each time over the floor's, one read-and-write pass of
#       the file, is shown too.
#
# BENCH: the sortbench-bench binary (default build/release/bench/sortbench-bench).
# A file of 1 G keys takes 2 GB; a run needs about three times the file free
# in the temporary folder.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="$root/build/release/bench/sortbench-bench"
versus_stxxl=false
cache_limit=""
sizes="100000000 1000000000 2000000000"
method=all
while [ $# -gt 0 ]; do
    case "$1" in
        --stxxl) versus_stxxl=true ;;
        --cache-limit) cache_limit="${2:?--cache-limit needs a SIZE}"; shift ;;
        --keys) sizes="${2:?--keys needs a list of key counts}"; shift ;;
        --method) method="${2:?--method needs a NAME}"; shift ;;
        -*) echo "growth.sh: unknown option $1 (see the comment at the top of the script)" >&2; exit 2 ;;
        *) bench="$1" ;;
    esac
    shift
done

run() {
    local method="$1" keys="$2"
    "$bench" --method "$method" --keys "$keys" --memory 100mb --buffer 8192 2>/dev/null |
        awk -v method="$method" -v keys="$keys" '
            $1 == method && $3 == "s" {
                match($0, /runs [0-9]+/); runs = substr($0, RSTART + 5, RLENGTH - 5)
                match($0, /(passes|partition steps) [0-9]+/)
                passes = substr($0, RSTART, RLENGTH); sub(/[^0-9]+/, "", passes)
                match($0, /moved\/N [0-9.]+/); moved = substr($0, RSTART + 8, RLENGTH - 8)
                printf "| %s | %d | %.2f | %.1f | %s | %s | %s |\n",
                       method, keys, $2, $2 * 1e9 / keys, runs, passes, moved
            }'
}

if ! $versus_stxxl; then
    echo "| method | N | seconds | ns per key | runs | passes | moved/N |"
    echo "|---|---:|---:|---:|---:|---:|---:|"
    for keys in 10000000 100000000 1000000000; do
        run multiway "$keys"
        run quicksort "$keys"
    done
    for keys in 10000000 100000000 400000000; do
        run replacement "$keys"
        run polyphase "$keys"
    done
    exit 0
fi

# One bench run per size; its lines "STXXL sort  SECONDS s ...", "floor (read
# + write)  SECONDS s ...", "METHOD / STXXL = R" and "METHOD / floor = R"
# become cells of the table.
declare -A cell=()
rows=()
add_row() {
    local row="$1"
    for known in "${rows[@]}"; do
        [ "$known" = "$row" ] && return
    done
    rows+=("$row")
}
output="$(mktemp "${TMPDIR:-/tmp}/sortbench-growth.XXXXXX")"
trap 'rm -f "$output"' EXIT
extra=()
[ -n "$cache_limit" ] && extra=(--cache-limit "$cache_limit")
for keys in $sizes; do
    if ! "$bench" --stxxl --method "$method" --keys "$keys" --memory 100mb --buffer 8192 "${extra[@]}" >"$output"; then
        echo "growth.sh: the bench failed at $keys keys" >&2
        exit 1
    fi
    if grep -q "^STXXL sort *not built" "$output"; then
        echo "growth.sh: $bench was built without STXXL (install libstxxl-dev and configure again)" >&2
        exit 1
    fi
    while IFS='|' read -r row value; do
        add_row "$row"
        cell["$row|$keys"]="$value"
    done < <(awk '
        $1 == "STXXL" && $2 == "sort" && $4 == "s" { printf "STXXL seconds|%.2f\n", $3 }
        $1 == "floor" && $6 == "s" { printf "floor seconds|%.2f\n", $5 }
        $2 == "/" && ($3 == "STXXL" || $3 == "floor") && $4 == "=" { printf "%s / %s|%s\n", $1, $3, $5 }
    ' "$output")
done

header="| |"
rule="|---|"
for keys in $sizes; do
    header+=" $keys keys |"
    rule+="---:|"
done
echo "$header"
echo "$rule"
# Seconds first, then the ratios to STXXL, then those to the floor.
for kind in seconds "/ STXXL" "/ floor"; do
    for row in "${rows[@]}"; do
        case "$row" in *"$kind") ;; *) continue ;; esac
        line="| $row |"
        for keys in $sizes; do
            line+=" ${cell["$row|$keys"]:-} |"
        done
        echo "$line"
    done
done
