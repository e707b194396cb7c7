#ifndef SORTBENCH_STEPPEDHEAP_H
#define SORTBENCH_STEPPEDHEAP_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "keys/key.h"
#include "keys/partitiontable.h"

class BlockWriter;

namespace ReplacementSelection
{
// The heaps of run generation and of the balanced merge's passes, laid out
// for a heap of tens of millions of places rather than as KeyContainers:
// - Let o be the key just output. Within a run o only rises, so every
//   marked key is below o and every unmarked key at or above it. Ordering
//   keys by (key - o) mod 2^16 is then exactly the order of
//   LessHeapContainerKey, with no mark stored; when every key is marked
//   the same order is the next run's, so a run ends at no cost. Run
//   generation's heap (RunHeap) so holds one 16-bit key per place; the
//   merge pass's (MergeHeap, sorters/mergeheap.h) is one too, with the keys' work files
//   beside it.
// - 32 children per node, side by side in one aligned 64-byte group that
//   vector instructions compare at once: a heap of 25 M places
//   has six levels, of which only the last lies outside the caches (with
//   sixteen children, two of seven did, and a step took a tenth longer).
// - Below the levels that stay in cache every level of a step is a cache
//   miss. Up to STEPS_IN_FLIGHT steps therefore sift down at once, in
//   rounds: every replaceFront runs at least one, in which each step in
//   flight, oldest first, goes down through the cached levels and then,
//   when fetching ahead (below), one level at a time, fetching its next
//   group and sitting out the next round while it arrives. A step reads a
//   group only when no older step's hole lies in it, so it never overtakes
//   an older step on a shared path, and the heap goes through exactly the
//   states of one step at a time. A new step starts once the front is
//   final.
template <typename Place>
class SteppedHeap
{
public:
    SteppedHeap();
    // An empty heap with room for uCapacity keys (sizeof(Place) bytes each).
    explicit SteppedHeap(size_t uCapacity);
    SteppedHeap(const SteppedHeap&) = delete;
    SteppedHeap& operator=(const SteppedHeap&) = delete;

    // Makes room for uCapacity keys; only before the first append.
    void reserve(size_t uCapacity);
    // Adds a key before build(); every key is unmarked.
    void append(Key key);
    // Orders the keys as a heap, pumping per node when asked.
    void build(bool isPumping);
    size_t size() const;
    // Outputs the front (the least unmarked key, or the least key when all
    // are marked) and takes key in its place, marked when it is below the
    // key output. Returns the key output.
    Key replaceFront(Key key);
    // The key that replaceFront would output next.
    Key front();
    // Finishes the steps in flight.
    void settle();
    // Writes the heap's keys as the end of the current run (the unmarked
    // ones, ascending) and, when uMarkedCount are marked, those as one more
    // run on the next file. Finishes the steps in flight first.
    void writeTail(uint32_t uMarkedCount, std::vector<BlockWriter*>& aWriter, std::vector<PartitionTable>& aTable,
                   uint8_t& iFile, bool isPumping);

    static constexpr size_t ARITY = 32;
    static constexpr size_t STEPS_IN_FLIGHT = 16;
    // Whether a step fetches ahead, or goes straight down to its place in
    // one round, is chosen by the clock. With random keys every step takes
    // a path of its own, and fetching ahead lets the other steps run while
    // a group arrives: on the build machine a heap of 25 M places stepped
    // in about 0.7 of the time. In a merge pass, or on sorted input, each
    // step follows the one before it down the same path, its groups are
    // already in cache, and stopping at each deep level only holds back
    // the steps behind it: straight down, a merge pass took about 0.8 of
    // the time. So every EPOCH_STEPS steps, TRIAL_STEPS are timed each
    // way, and the rest take the faster; the output is the same either
    // way.
    static constexpr uint64_t EPOCH_STEPS = uint64_t(1) << 18;
    static constexpr uint64_t TRIAL_STEPS = uint64_t(1) << 12;
    static_assert(STEPS_IN_FLIGHT < 32, "one bit per slot in a 32-bit mask");
    static_assert(STEPS_IN_FLIGHT % 4 == 0, "the slots' parents are compared four at a time");

private:
    // A place index that no hole has: a free slot, or a step at the front.
    static constexpr size_t NO_PLACE = SIZE_MAX;
    // The parent of a hole that has none (at the front, or a free slot);
    // a heap holds fewer than 2^32 places.
    static constexpr uint32_t NO_PARENT = UINT32_MAX;

    // Whether a step whose hole is iHole must wait: some other step's hole
    // is one of iHole's children. That step is always an older one, since a
    // step never overtakes, so the check needs no ages.
    bool isBlocked(size_t iHole) const;
    // Moves the step in slot iSlot down while it may, without waiting for
    // the groups that stay in cache; when fetching ahead, fetches the next
    // group of a deeper one and returns. Returns false, the slot freed,
    // once the key is in place.
    bool advance(size_t iSlot);
    // One round: advances every step in flight, oldest first.
    void advanceAll();
    // At the bounds of the two trials of an epoch: times them and sets
    // isFetchAhead for what follows.
    void nextTrial();

    std::vector<Place> aStore;
    Place* aPlace;  // node i at aPlace[i]; each node's children one aligned group
    size_t uSize;
    Place uLastOutput;  // as stored: the key's bits with the sign bit flipped
    // The steps in flight, one per slot: the place its key may still go,
    // that place's parent (NO_PARENT at the front or for a free slot), the
    // key as stored and the key output by the step, its bits as they are
    // (the bias of its order).
    size_t aHole[STEPS_IN_FLIGHT];
    alignas(16) uint32_t aHoleParent[STEPS_IN_FLIGHT];
    Place aKey[STEPS_IN_FLIGHT];
    uint16_t aBias[STEPS_IN_FLIGHT];
    uint8_t aRoundsToWait[STEPS_IN_FLIGHT];  // rounds the step still sits out (0 or 1)
    uint8_t aAgeOrder[STEPS_IN_FLIGHT];      // the slots in flight, oldest first
    size_t uInFlight;
    uint32_t uBusySlots;  // a bit per slot in flight
    size_t iFrontSlot;    // the slot whose step holds the front, or NO_PLACE
    // Whether steps fetch ahead, and the trials that choose it: the steps
    // so far, the step at which the next trial bound falls, the trial
    // under way (0: none) and the time taken straight down.
    bool isFetchAhead;
    uint64_t uSteps;
    uint64_t uNextTrialBound;
    int iTrial;
    std::chrono::steady_clock::time_point trialStart;
    std::chrono::steady_clock::duration timeStraightDown;
};

typedef SteppedHeap<uint16_t> RunHeap;
}

#endif
