#!/usr/bin/env bash
# sortbench-bench's out-of-cache mode refuses what it cannot do safely, before
# it makes a folder, a key file or a memory group: a cache limit that would
# leave the machine less than 1 GiB of its available memory, a limit of
# nothing or of no size, and the parts that no memory group would limit.
# Run by CTest: benchcachelimit_test.sh BENCH. Needs no root and little
# memory: nothing is sorted.
set -uo pipefail

bench="${1:?usage: benchcachelimit_test.sh BENCH}"
work="$(mktemp -d "${TMPDIR:-/tmp}/sortbench-cachelimit.XXXXXX")"
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
# ARGUMENTS | what the message must say
cases=(
    "--cache-limit 1000000gb --keys 1000|would leave less than 1 GiB"
    "--cache-limit 0 --keys 1000|must leave some cache"
    "--cache-limit 12parsecs --keys 1000|cache-limit"
    "--cache-limit 20mb --std-sort --keys 1000|does not go with --std-sort"
    "--cache-limit 20mb --stall --keys 1000|does not go with"
    "--cache-limit 20mb --pump-overhead --keys 1000|does not go with"
)
for entry in "${cases[@]}"; do
    arguments="${entry%%|*}"
    expected="${entry#*|}"
    # shellcheck disable=SC2086 # the arguments are words
    TMPDIR="$work" "$bench" $arguments >"$work/out" 2>"$work/err" </dev/null
    status=$?
    made="$(find "$work" -mindepth 1 -not -name out -not -name err | head -1)"
    if [ "$status" -eq 2 ] && grep -qF -- "$expected" "$work/err" && [ ! -s "$work/out" ] && [ -z "$made" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: sortbench-bench $arguments: status $status (2 expected), '$expected' expected on stderr;" \
            "stdout: $(head -c 300 "$work/out"); stderr: $(head -c 300 "$work/err"); made: ${made:-nothing}"
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
