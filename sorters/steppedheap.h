#ifndef SORTBENCH_STEPPEDHEAP_H
#define SORTBENCH_STEPPEDHEAP_H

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
//   miss, so steps overlap. A step goes down at once to the level above
//   the last (ADMIT_DEPTH levels at most), leaving the front final; where
//   its hole has children below that, it fetches their group and waits in
//   the ring of its hole's depth. The front's least child is the one set
//   last or the least of the others, found while the step before went
//   down, so the next front waits for one compare. Each later call takes a ring's oldest step once
//   the ring holds more than its delay (enough steps for the group to
//   arrive), deepest ring first, and moves it one level down, fetching
//   again. Steps keep their order in every ring, so a deeper ring holds
//   only older steps. A step reads a group only when no older step's hole
//   lies in it (a count per node of the steps waiting below it); when one
//   does, that step is moved on first, at once. So no step overtakes an
//   older one on a shared path, and the heap goes through exactly the
//   states of one step at a time. In a merge pass each step follows the
//   one before down the same path and so moves it on: its groups are
//   already in cache.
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

    // Levels a step goes down when it starts, instead of the ones chosen
    // by the heap's size (0: by size); only before build(). For tests: a
    // small heap with several rings.
    void setAdmitDepth(unsigned uDepth);

    static constexpr size_t ARITY = 32;
    // Levels a step goes down when it starts, at most and at least (but
    // where the heap is shallower): the front is final once it has.
    static constexpr unsigned ADMIT_DEPTH = 4;
    static constexpr unsigned MIN_ADMIT_DEPTH = 2;
    // Steps a ring holds before its oldest moves on: at the deepest ring
    // the group comes from memory, above it from the last-level cache.
    static constexpr uint32_t DEEPEST_DELAY = 12;
    static constexpr uint32_t DELAY = 3;
    static constexpr uint32_t RING_SLOTS = 32;
    // A heap holds fewer than 2^32 places: a node with children is at
    // depth 6 at most.
    static constexpr unsigned MAX_DEPTH = 7;

private:
    // The hole of a step that waits in a ring.
    static constexpr size_t NO_HOLE = SIZE_MAX;

    // A step waiting in a ring: its hole, whose children's group it has
    // fetched, its key as stored and the bias of its order.
    struct Step
    {
        uint32_t iHole;
        Place uKey;
        uint16_t uBias;
    };
    struct Ring
    {
        Step aStep[RING_SLOTS];
        uint32_t uFirst;  // slot of the oldest step
        uint32_t uCount;
    };

    // Moves the oldest step of the ring at uDepth one level down: first
    // the steps below that hold a hole in its group, then its own move,
    // then into the next ring or its place.
    void advanceOldest(unsigned uDepth);
    // Steps whose hole iHole has children wait in the ring at uDepth.
    void enqueue(unsigned uDepth, size_t iHole, Place uKey, uint16_t uBias);
    // Moves the steps waiting below iHole (at uDepth) on.
    void clearBelow(size_t iHole, unsigned uDepth);

    std::vector<Place> aStore;
    Place* aPlace;  // node i at aPlace[i]; each node's children one aligned group
    size_t uSize;
    Place uLastOutput;           // as stored: the key's bits with the sign bit flipped
    unsigned uChosenAdmitDepth;  // set by setAdmitDepth; 0: by size
    unsigned uAdmitDepth;        // levels a step goes down when it starts
    unsigned uDeepestRing;       // the depth of the last node's parent; 0 when no ring is used
    // Whether the front's least child is one of two: the one set last and
    // the least of the others.
    bool isFrontPair;
    uint8_t iLastLane;
    uint8_t iOtherLane;
    Ring aRing[MAX_DEPTH];               // by the depth of the holes
    std::vector<uint8_t> aWaitingBelow;  // per node: steps in a ring whose hole is one of its children
};

typedef SteppedHeap<uint16_t> RunHeap;
}

#endif
