#!/usr/bin/env bash
# scripts/check-layers on a copy of the source folders: the copy as it is
# passes, and each include planted against the layers fails the check with
# the file named. Run by CTest with the source root as its argument.
set -uo pipefail

source_root="$(cd "${1:?usage: checklayers_test.sh SOURCE_ROOT}" && pwd)"
check="$source_root/scripts/check-layers"
work="$(mktemp -d "${TMPDIR:-/tmp}/sortbench-layers.XXXXXX")"
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# One copy of every source folder (not the builds); each case plants into
# one file of it and puts the file back afterwards.
mkdir "$work/tree"
for folder in "$source_root"/*/; do
    folder="$(basename "$folder")"
    [ "$folder" = build ] && continue
    cp -R "$source_root/$folder" "$work/tree/$folder"
done

if ! "$check" "$work/tree" >"$work/out" 2>&1; then
    fail "the unplanted copy does not pass:"
    cat "$work/out" >&2
fi

# FOLDER | INCLUDE planted into the first source file of FOLDER | what the
# message must say besides the file's name.
cases=(
    'runtime|sorters/quicksort.h|runtime may not reach into sorters'
    'runtime|keys/key.h|runtime may not reach into keys'
    'keys|buffers/buffer.h|keys may not reach into buffers'
    'sorters|jobs/sortjob.h|sorters may not reach into jobs'
    'runtime|../runtime/eventpump.h|write includes root-relative'
    'runtime|eventpump.h|write includes root-relative'
)
for entry in "${cases[@]}"; do
    IFS='|' read -r folder include expected <<<"$entry"
    target="$(cd "$work/tree" && ls "$folder"/*.cpp | head -n 1)"
    if [ -z "$target" ]; then
        fail "no .cpp file in $folder to plant into"
        continue
    fi
    # Before the first include of the file, where an author would add one.
    sed -i "0,/^#include/s||#include \"$include\"\n#include|" "$work/tree/$target"
    if ! grep -qF "#include \"$include\"" "$work/tree/$target"; then
        fail "could not plant into $target"
        cp "$source_root/$target" "$work/tree/$target"
        continue
    fi

    "$check" "$work/tree" >"$work/out" 2>&1
    status=$?
    cp "$source_root/$target" "$work/tree/$target"
    if [ $status -ne 1 ]; then
        fail "$target including \"$include\": exit status $status, not 1"
    elif ! grep -qF "layers: $target includes \"$include\": $expected" "$work/out"; then
        fail "$target including \"$include\": the message does not name the file and the rule:"
        cat "$work/out" >&2
    fi
done

total=$((${#cases[@]} + 1))
echo "$((total - failures)) passed, $failures failed"
[ $failures -eq 0 ]
