#!/usr/bin/env bash
# The demo file that scripts/run makes (through scripts/demo-keys) is larger
# than the window's smallest budget, 100 mb, so that a sort at that budget
# makes runs and merges them; an existing ./UnsortedFile.bin is left alone.
# Run by CTest as: demokeys_test.sh SOURCE_ROOT SORTBENCH_KEYS SORTBENCH_CLI
set -uo pipefail

root="$(cd "${1:?usage: demokeys_test.sh SOURCE_ROOT SORTBENCH_KEYS SORTBENCH_CLI}" && pwd)"
keys="${2:?}"
cli="${3:?}"
work="$(mktemp -d "${TMPDIR:-/tmp}/sortbench-demo.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# scripts/run makes its demo through scripts/demo-keys, with the keys tool
# it has just built.
grep -q '^"$root/scripts/demo-keys" "$build/tools/sortbench-keys"$' "$root/scripts/run" ||
    fail "scripts/run does not make its demo file with scripts/demo-keys"

"$root/scripts/demo-keys" "$keys" >made.txt 2>&1 || fail "demo-keys failed: $(cat made.txt)"
grep -qx 'sortbench: created the demo key file ./UnsortedFile.bin (150000000 random keys, 300 MB)' made.txt ||
    fail "demo-keys did not say what it made: $(cat made.txt)"
size="$(stat -c %s UnsortedFile.bin 2>/dev/null || echo 0)"
[ "$size" -eq 300000000 ] || fail "the demo file holds $size bytes, not 300000000"
smallest_budget=100000000
[ "$size" -gt "$smallest_budget" ] || fail "the demo file fits the window's smallest budget"

# Random keys, not sorted; at the window's smallest budget the multiway cuts
# them into three chunks of 50 M keys and merges them in one pass.
"$cli" check UnsortedFile.bin >/dev/null 2>&1
[ $? -eq 1 ] || fail "the demo file is sorted, or cannot be checked"
"$cli" sort -m multiway --memory 100mb -o /dev/null UnsortedFile.bin >sorted.txt 2>&1 ||
    fail "the demo file did not sort: $(cat sorted.txt)"
grep -q '^initial runs: 3, passes: 1,' sorted.txt || fail "not three runs in one pass: $(cat sorted.txt)"

# A file already there is the user's: kept as it is, and nothing is said.
printf 'abcd' >UnsortedFile.bin
"$root/scripts/demo-keys" "$keys" >again.txt 2>&1 || fail "demo-keys failed on an existing file"
[ "$(cat UnsortedFile.bin)" = abcd ] || fail "demo-keys replaced an existing UnsortedFile.bin"
[ ! -s again.txt ] || fail "demo-keys spoke of a file it did not make: $(cat again.txt)"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
