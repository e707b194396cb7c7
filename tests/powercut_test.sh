#!/usr/bin/env bash
# A power cut during an in-place quicksort, simulated on a small ext4 image:
# the sort runs on the image mounted through a loop device, and copies of
# the image file taken while it runs (and once after it said "sorted") hold
# only what the sort had written to the device by then, as a disk would
# after the power went. Each copy is mounted on its own: after the next use
# of the file (recover) it holds exactly the original keys, and the copy
# taken after success holds them sorted, with no journal left. Before half
# of the cuts the file system is synced, so that the copy holds all the sort
# had written, and the keys it held in memory are missing; without it, the
# copy holds what the kernel happened to write back, in any order.
# The sort is held still (SIGSTOP) while a copy is taken: a copy read over
# a sync of the sort would mix blocks from before it with blocks from after
# it (a journal already gone beside keys not yet written, say), which no
# disk could hold after a power cut.
# Run by CTest: powercut_test.sh CLI KEYS. Skipped (exit 77) where images
# cannot be mounted (not root, no loop devices).
set -uo pipefail

cli="${1:?usage: powercut_test.sh CLI KEYS}"
keys="${2:?usage: powercut_test.sh CLI KEYS}"
work="$(mktemp -d "${TMPDIR:-/tmp}/sortbench-powercut.XXXXXX")"
mounted=()
cleanup() {
    for point in "${mounted[@]}"; do
        umount "$point" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "mounting an image needs root"
command -v mkfs.ext4 >/dev/null || skip "mkfs.ext4 is not installed"
command -v python3 >/dev/null || skip "python3 is not installed"

cd "$work"
truncate -s 96M disk.img
mkfs.ext4 -q -F disk.img || skip "cannot make a file system"
mkdir disk
mount -o loop disk.img disk 2>/dev/null || skip "cannot mount a loop device here"
mounted+=("$work/disk")

"$keys" --seed 7 16000000 original.bin >/dev/null || exit 1
cp original.bin disk/keys.bin && sync

# An area of 833 000 keys: a cut during a partition step finds many keys
# in memory. The sort runs on every CPU, so that after its first step a cut
# finds several steps in flight; the cuts come 0.03 s of sorting apart, so
# that a few of them fall within the sort even so.
"$cli" sort -m quicksort --memory 20mb --buffer 64 disk/keys.bin >sort.out 2>&1 &
sorter=$!
# The cuts start once the journal is there: the sort's first write follows.
for _ in $(seq 300); do
    [ -e disk/.keys.bin.sortbench-journal ] && break
    kill -0 "$sorter" 2>/dev/null || break
    sleep 0.05
done
# True once every thread of the sort is stopped, so that none is inside a
# system call that is still writing; false at once when the sort has ended.
stopped() {
    local task state waiting=1
    while [ "$waiting" -eq 1 ]; do
        waiting=0
        for task in /proc/"$sorter"/task/*/stat; do
            state="$(sed 's/.*) //' "$task" 2>/dev/null | cut -d' ' -f1)"
            case "$state" in
                T) ;;
                Z | X | "") return 1 ;;
                *) waiting=1 ;;
            esac
        done
        [ "$waiting" -eq 0 ] || sleep 0.01
    done
}
copies=()
for cut in 1 2 3 4 5 6; do
    sleep 0.03
    kill -STOP "$sorter" 2>/dev/null || break
    if ! stopped; then
        kill -CONT "$sorter" 2>/dev/null
        break
    fi
    [ $((cut % 2)) -eq 0 ] && sync -f disk/keys.bin
    cp --sparse=always disk.img "cut-$cut.img"
    copies+=("cut-$cut.img")
    kill -CONT "$sorter"
done
wait "$sorter" || { cat sort.out; echo "FAILED: the sort itself failed" >&2; exit 1; }
[ "${#copies[@]}" -ge 2 ] || { echo "FAILED: the sort ended before two cuts" >&2; exit 1; }
cp --sparse=always disk.img after.img

same_keys() {
    python3 - "$1" "$2" <<'PY'
import array, collections, sys
def counts(path):
    keys = array.array('h')
    with open(path, 'rb') as f:
        keys.frombytes(f.read())
    return collections.Counter(keys)
sys.exit(0 if counts(sys.argv[1]) == counts(sys.argv[2]) else 1)
PY
}

failures=0
restored=0
for copy in "${copies[@]}" after.img; do
    point="$work/mnt-$copy"
    mkdir "$point"
    if ! mount -o loop "$copy" "$point"; then
        echo "FAILED: $copy does not mount" >&2
        failures=$((failures + 1))
        continue
    fi
    mounted+=("$point")
    if [ "$copy" = after.img ]; then
        [ ! -e "$point/.keys.bin.sortbench-journal" ] || { echo "FAILED: a journal after success" >&2; failures=$((failures + 1)); }
        "$cli" check "$point/keys.bin" >/dev/null || { echo "FAILED: not sorted after success" >&2; failures=$((failures + 1)); }
    else
        said="$("$cli" recover "$point/keys.bin")" || { echo "FAILED: recover of $copy" >&2; failures=$((failures + 1)); }
        echo "$copy: $said"
        case "$said" in
            *": 0 keys restored"*) ;;
            *"restored"*) restored=$((restored + 1)) ;;
        esac
    fi
    same_keys original.bin "$point/keys.bin" || { echo "FAILED: $copy lost keys" >&2; failures=$((failures + 1)); }
    umount "$point"
done
# A cut that cost no key proves nothing: at least one must have.
[ "$restored" -gt 0 ] || { echo "FAILED: no cut lost a key, so none tested the journal" >&2; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo "every copy holds its keys"
exit $((failures > 0))
