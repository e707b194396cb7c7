#!/usr/bin/env bash
# sortbench-bench's --threads and --repeat, on a tiny key file: the header
# gives the thread count, never more than the CPUs the bench may run on
# (taskset), and STXXL the same count through OMP_NUM_THREADS when it is
# built in; --repeat K runs each part K times, labels each run, and gives
# each part's median and the ratios of the medians; bad counts are refused
# before anything is made.
# Run by CTest: benchthreads_test.sh BENCH.
set -uo pipefail

bench="${1:?usage: benchthreads_test.sh BENCH}"
work="$(mktemp -d "${TMPDIR:-/tmp}/sortbench-benchthreads.XXXXXX")"
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
    failed=$((failed + 1))
    echo "FAILED: $*; stdout: $(head -c 600 "$work/out"); stderr: $(head -c 300 "$work/err")"
}
# Runs the bench with its private folder under $work; its status is $status.
bench() {
    TMPDIR="$work" "$@" >"$work/out" 2>"$work/err" </dev/null
    status=$?
}
has() { grep -qF -- "$1" "$work/out"; }
count() { grep -cF -- "$1" "$work/out"; }

small=(--keys 20000 --memory 1mb)
# nproc counts the affinity, but takes OMP_NUM_THREADS over it.
cpus="$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)"
first_cpu="$(taskset -cp $$ | sed 's/.*: *//; s/[-,].*//')"

# ARGUMENTS | what the message must say
refusals=(
    "--threads 0|bad --threads 0"
    "--threads many|bad --threads many"
    "--repeat 0|bad --repeat 0"
    "--repeat 1001|bad --repeat 1001"
)
for entry in "${refusals[@]}"; do
    arguments="${entry%%|*}"
    expected="${entry#*|}"
    # shellcheck disable=SC2086 # the arguments are words
    bench "$bench" $arguments "${small[@]}"
    made="$(find "$work" -mindepth 1 -not -name out -not -name err | head -1)"
    if [ "$status" -eq 2 ] && grep -qF -- "$expected" "$work/err" && [ ! -s "$work/out" ] && [ -z "$made" ]; then
        pass
    else
        fail "sortbench-bench $arguments: status $status (2 expected), '$expected' expected; made: ${made:-nothing}"
    fi
done

# One CPU, as taskset -c leaves it: one thread, however many are asked for.
for threads in "" "--threads 8"; do
    # shellcheck disable=SC2086 # the arguments are words
    bench taskset -c "$first_cpu" "$bench" $threads --repeat 1 --method multiway "${small[@]}"
    if [ "$status" -eq 0 ] && has "threads: 1 (this process may run on 1 CPU)" && has "runs of each part: 1" &&
        [ "$(count "multiway ")" -eq 1 ] && ! has "run 1:" && ! has "medians"; then
        pass
    else
        fail "taskset -c $first_cpu sortbench-bench $threads: one thread and one unlabelled run expected"
    fi
done

# The default is every CPU the bench may run on; a count above them is held
# to them.
for threads in "" "--threads $((cpus + 3))"; do
    # shellcheck disable=SC2086 # the arguments are words
    bench "$bench" $threads --repeat 1 --method quicksort "${small[@]}"
    if [ "$status" -eq 0 ] && has "threads: $cpus (this process may run on $cpus CPU"; then
        pass
    else
        fail "sortbench-bench $threads: $cpus threads expected"
    fi
done

# Two threads (where there are two CPUs), two runs of each part, then the
# medians and the ratios of the medians with the ratio of each round.
two=$((cpus >= 2 ? 2 : 1))
bench "$bench" --threads 2 --repeat 2 --method quicksort --std-sort "${small[@]}"
if [ "$status" -eq 0 ] && has "threads: $two (" && has "runs of each part: 2 (medians at the end)" &&
    [ "$(count "run 1: quicksort ")" -eq 1 ] && [ "$(count "run 2: quicksort ")" -eq 1 ] &&
    [ "$(count "run 2: std::sort (in memory) ")" -eq 1 ] && has "medians of 2 runs" &&
    grep -qE '^quicksort +[0-9.]+ s .* verified  runs 0, partition steps' "$work/out" &&
    grep -qE '^quicksort / std::sort = [0-9.]+  \(by round: [0-9.]+, [0-9.]+\)$' "$work/out" &&
    ! grep -qF "WRONG RESULT" "$work/out"; then
    pass
else
    fail "sortbench-bench --threads 2 --repeat 2: two labelled runs, the medians and their ratios expected"
fi

# STXXL, where the bench is built with it, gets the same count.
bench "$bench" --threads 1 --repeat 1 --stxxl --method multiway "${small[@]}"
if grep -qF "STXXL sort             not built" "$work/out"; then
    echo "skipped: STXXL is not built in"
elif [ "$status" -eq 0 ] && has "threads: 1 (" && has "STXXL: OMP_NUM_THREADS=1" &&
    { ! has "OpenMP takes" || has "(OpenMP takes 1)"; } && grep -qE '^multiway / STXXL = [0-9.]+$' "$work/out"; then
    pass
else
    fail "sortbench-bench --threads 1 --stxxl: STXXL with OMP_NUM_THREADS=1 expected"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
