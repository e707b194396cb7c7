#include "sorters/steppedheap.h"

#include <algorithm>

#include "buffers/blockwriter.h"
#include "runtime/eventpump.h"
#include "runtime/hugepages.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ReplacementSelection
{
namespace
{
inline void pump(bool isPumping)
{
    if (isPumping)
        EventPump::pumpEvents();
}

// What a place holds, and the order, for each heap. A key is stored as its
// bits with the sign bit flipped, so that keys order as unsigned numbers;
// under the bias b = the bits of the key output, the signed value of
// (stored - b) orders keys by (key - output) mod 2^16.
template <typename Place>
struct PlaceOrder;

// The first least of uCount children by a plain scan, and its rank: for a
// node's last, partial group, and where there are no vector instructions.
template <typename Place, typename Rank>
size_t scanChildren(const Place* aChild, size_t uCount, uint16_t uBias, Rank (*rank)(Place, uint16_t), Rank& least)
{
    size_t iChild = 0;
    least = rank(aChild[0], uBias);
    for (size_t i = 1; i < uCount; ++i)
    {
        const Rank r = rank(aChild[i], uBias);
        if (r < least)
        {
            least = r;
            iChild = i;
        }
    }
    return iChild;
}

// Run generation: the key alone.
template <>
struct PlaceOrder<uint16_t>
{
    typedef int16_t Rank;

    static uint16_t make(Key key) { return uint16_t(uint16_t(key.getKey()) ^ 0x8000u); }
    static uint16_t keyBits(uint16_t uPlace) { return uPlace; }
    static Rank rank(uint16_t uPlace, uint16_t uBias) { return Rank(uint16_t(uPlace - uBias)); }

    // Position of the least of uCount children from aChild (the first of
    // equals) and its rank.
    static size_t leastChild(const uint16_t* aChild, size_t uCount, uint16_t uBias, Rank& least)
    {
#if defined(__SSE2__)
        if (uCount == SteppedHeap<uint16_t>::ARITY)
        {
            // A 64-byte aligned group: four loads, the minimum of 32
            // lanes, and the first lane that holds it.
            const __m128i bias = _mm_set1_epi16(int16_t(uBias));
            __m128i aRank[4];
            for (int i = 0; i < 4; ++i)
                aRank[i] = _mm_sub_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(aChild + 8 * i)), bias);
            __m128i all = _mm_min_epi16(_mm_min_epi16(aRank[0], aRank[1]), _mm_min_epi16(aRank[2], aRank[3]));
            all = _mm_min_epi16(all, _mm_shuffle_epi32(all, 0x4E));
            all = _mm_min_epi16(all, _mm_shuffle_epi32(all, 0xB1));
            // The last exchange within pairs of lanes leaves the minimum in
            // every lane, ready to compare without a round trip through a
            // general register.
            const __m128i leastEach = _mm_min_epi16(all, _mm_shufflelo_epi16(_mm_shufflehi_epi16(all, 0xB1), 0xB1));
            least = Rank(_mm_cvtsi128_si32(leastEach));
            const unsigned uLow = unsigned(_mm_movemask_epi8(
                _mm_packs_epi16(_mm_cmpeq_epi16(aRank[0], leastEach), _mm_cmpeq_epi16(aRank[1], leastEach))));
            const unsigned uHigh = unsigned(_mm_movemask_epi8(
                _mm_packs_epi16(_mm_cmpeq_epi16(aRank[2], leastEach), _mm_cmpeq_epi16(aRank[3], leastEach))));
            return size_t(__builtin_ctzll(uint64_t(uHigh) << 16 | uLow));
        }
#endif
        return scanChildren(aChild, uCount, uBias, rank, least);
    }

    // Position of the least of a whole group's children but iLane (the
    // first of equals).
    static size_t leastChildBut(const uint16_t* aChild, size_t iLane, uint16_t uBias)
    {
#if defined(__SSE2__)
        const __m128i bias = _mm_set1_epi16(int16_t(uBias));
        const __m128i lane = _mm_set1_epi16(int16_t(iLane));
        __m128i aRank[4];
        for (int i = 0; i < 4; ++i)
        {
            const __m128i isLane = _mm_cmpeq_epi16(
                _mm_setr_epi16(int16_t(8 * i), int16_t(8 * i + 1), int16_t(8 * i + 2), int16_t(8 * i + 3),
                               int16_t(8 * i + 4), int16_t(8 * i + 5), int16_t(8 * i + 6), int16_t(8 * i + 7)),
                lane);
            // iLane ranks last.
            aRank[i] = _mm_or_si128(
                _mm_andnot_si128(isLane,
                                 _mm_sub_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(aChild + 8 * i)), bias)),
                _mm_and_si128(isLane, _mm_set1_epi16(INT16_MAX)));
        }
        __m128i all = _mm_min_epi16(_mm_min_epi16(aRank[0], aRank[1]), _mm_min_epi16(aRank[2], aRank[3]));
        all = _mm_min_epi16(all, _mm_shuffle_epi32(all, 0x4E));
        all = _mm_min_epi16(all, _mm_shuffle_epi32(all, 0xB1));
        const __m128i leastEach = _mm_min_epi16(all, _mm_shufflelo_epi16(_mm_shufflehi_epi16(all, 0xB1), 0xB1));
        const unsigned uLow = unsigned(_mm_movemask_epi8(
            _mm_packs_epi16(_mm_cmpeq_epi16(aRank[0], leastEach), _mm_cmpeq_epi16(aRank[1], leastEach))));
        const unsigned uHigh = unsigned(_mm_movemask_epi8(
            _mm_packs_epi16(_mm_cmpeq_epi16(aRank[2], leastEach), _mm_cmpeq_epi16(aRank[3], leastEach))));
        // Another lane as high as iLane's mark goes before it.
        return size_t(__builtin_ctzll((uint64_t(uHigh) << 16 | uLow) & ~(uint64_t(1) << iLane)));
#else
        size_t iLeast = iLane == 0 ? 1 : 0;
        for (size_t i = iLeast + 1; i < SteppedHeap<uint16_t>::ARITY; ++i)
            if (i != iLane && rank(aChild[i], uBias) < rank(aChild[iLeast], uBias))
                iLeast = i;
        return iLeast;
#endif
    }
};

// The depth of node iNode.
unsigned depthOf(size_t iNode, size_t uArity)
{
    unsigned uDepth = 0;
    for (size_t uFirst = 1, uWidth = uArity; iNode >= uFirst; uFirst += uWidth, uWidth *= uArity)
        ++uDepth;
    return uDepth;
}

inline Key keyOfBits(uint16_t uBits)
{
    return Key(int16_t(uint16_t(uBits ^ 0x8000u)));
}
}

template <typename Place>
SteppedHeap<Place>::SteppedHeap()
    : aPlace(nullptr), uSize(0), uLastOutput(0), uChosenAdmitDepth(0), uAdmitDepth(ADMIT_DEPTH), uDeepestRing(0),
      isFrontPair(false), iLastLane(0), iOtherLane(0), aRing()
{
}

template <typename Place>
SteppedHeap<Place>::SteppedHeap(size_t uCapacity) : SteppedHeap()
{
    reserve(uCapacity);
}

template <typename Place>
void SteppedHeap<Place>::reserve(size_t uCapacity)
{
    // Node 1, the first child, on a group boundary: then every node's
    // children are one aligned group.
    const size_t uGroupBytes = ARITY * sizeof(Place);
    aStore.clear();
    aStore.shrink_to_fit();
    aStore.reserve(uCapacity + 2 * ARITY);
    // A step's deepest levels then miss the address cache less often too:
    // the merge pass's 100 MB heap stepped about a quarter faster.
    HugePages::advise(aStore.data(), aStore.capacity() * sizeof(Place));
    aStore.assign(uCapacity + 2 * ARITY, 0);
    const uintptr_t uAddress = reinterpret_cast<uintptr_t>(aStore.data() + 1);
    const size_t uSkip = ((uGroupBytes - uAddress % uGroupBytes) % uGroupBytes) / sizeof(Place);
    aPlace = aStore.data() + uSkip;
    uSize = 0;
    uDeepestRing = 0;
    isFrontPair = false;
    for (Ring& ring : aRing)
        ring.uFirst = ring.uCount = 0;
}

template <typename Place>
void SteppedHeap<Place>::append(Key key)
{
    aPlace[uSize++] = PlaceOrder<Place>::make(key);
}

template <typename Place>
void SteppedHeap<Place>::setAdmitDepth(unsigned uDepth)
{
    uChosenAdmitDepth = uDepth;
}

template <typename Place>
size_t SteppedHeap<Place>::size() const
{
    return uSize;
}

template <typename Place>
void SteppedHeap<Place>::build(bool isPumping)
{
    // Floyd's bottom-up construction in plain key order (the bias of a
    // least possible output), with a pump point per node.
    typedef PlaceOrder<Place> Order;
    // Holes deeper than a step's first levels wait in rings down to the
    // last node's parent.
    uDeepestRing = 0;
    aWaitingBelow.clear();
    const unsigned uLastParentDepth = uSize > 1 ? depthOf((uSize - 2) / ARITY, ARITY) : 0;
    // A step fetches ahead only the last level's group (two below 34 M
    // places): the groups above come from the caches, and going through
    // them at once costs less than another ring (at 25 M places a step
    // took 0.93 of the time).
    uAdmitDepth =
        uChosenAdmitDepth != 0 ? uChosenAdmitDepth : std::max(MIN_ADMIT_DEPTH, std::min(ADMIT_DEPTH, uLastParentDepth));
    if (uLastParentDepth >= uAdmitDepth)
    {
        uDeepestRing = uLastParentDepth;
        // The parents of the deepest ring's holes are the last nodes counted.
        size_t uCounted = 1;
        for (size_t uDepth = 0, uWidth = 1; uDepth + 1 < uDeepestRing; ++uDepth)
        {
            uWidth *= ARITY;
            uCounted += uWidth;
        }
        aWaitingBelow.assign(uCounted, 0);
    }
    isFrontPair = false;
    if (uSize < 2)
        return;
    const uint16_t uBias = 0x8000;
    for (size_t iNode = (uSize - 2) / ARITY + 1; iNode-- > 0;)
    {
        const Place uKey = aPlace[iNode];
        const typename Order::Rank r = Order::rank(uKey, uBias);
        size_t iHole = iNode;
        size_t iFirst;
        while ((iFirst = ARITY * iHole + 1) < uSize)
        {
            typename Order::Rank least;
            const size_t iChild =
                iFirst + Order::leastChild(aPlace + iFirst, std::min(ARITY, uSize - iFirst), uBias, least);
            if (r <= least)
                break;
            aPlace[iHole] = aPlace[iChild];
            iHole = iChild;
        }
        aPlace[iHole] = uKey;
        pump(isPumping);
    }
    // The front's children as one whole group, and no ring among them.
    if (uSize > ARITY && uAdmitDepth > 1)
    {
        typename Order::Rank least;
        iLastLane = uint8_t(Order::leastChild(aPlace + 1, ARITY, uBias, least));
        iOtherLane = uint8_t(Order::leastChildBut(aPlace + 1, iLastLane, uBias));
        isFrontPair = true;
    }
}

template <typename Place>
void SteppedHeap<Place>::enqueue(unsigned uDepth, size_t iHole, Place uKey, uint16_t uBias)
{
    const Place* const aGroup = aPlace + ARITY * iHole + 1;
    for (size_t uByte = 0; uByte < ARITY * sizeof(Place); uByte += 64)
        __builtin_prefetch(reinterpret_cast<const char*>(aGroup) + uByte);
    Ring& ring = aRing[uDepth];
    ring.aStep[(ring.uFirst + ring.uCount++) % RING_SLOTS] = Step{uint32_t(iHole), uKey, uBias};
    ++aWaitingBelow[(iHole - 1) / ARITY];
}

template <typename Place>
void SteppedHeap<Place>::clearBelow(size_t iHole, unsigned uDepth)
{
    // The steps waiting there are older than any step above them, and the
    // ring keeps their order: its oldest go first.
    while (aWaitingBelow[iHole] != 0)
        advanceOldest(uDepth);
}

template <typename Place>
void SteppedHeap<Place>::advanceOldest(unsigned uDepth)
{
    typedef PlaceOrder<Place> Order;
    Ring& ring = aRing[uDepth];
    const Step step = ring.aStep[ring.uFirst];
    ring.uFirst = (ring.uFirst + 1) % RING_SLOTS;
    --ring.uCount;
    const size_t iHole = step.iHole;
    --aWaitingBelow[(iHole - 1) / ARITY];
    if (uDepth < uDeepestRing)
        clearBelow(iHole, uDepth + 1);
    const size_t iFirst = ARITY * iHole + 1;
    typename Order::Rank least;
    const size_t iChild =
        iFirst + Order::leastChild(aPlace + iFirst, std::min(ARITY, uSize - iFirst), step.uBias, least);
    if (Order::rank(step.uKey, step.uBias) <= least)
    {
        aPlace[iHole] = step.uKey;
        return;
    }
    aPlace[iHole] = aPlace[iChild];
    if (uDepth < uDeepestRing && ARITY * iChild + 1 < uSize)
        enqueue(uDepth + 1, iChild, step.uKey, step.uBias);
    else
        aPlace[iChild] = step.uKey;
}

template <typename Place>
Key SteppedHeap<Place>::replaceFront(Key key)
{
    typedef PlaceOrder<Place> Order;
    const Place uOutput = aPlace[0];
    uLastOutput = uOutput;
    const Place uKey = Order::make(key);
    const uint16_t uBias = uint16_t(Order::keyBits(uOutput) ^ 0x8000u);
    const typename Order::Rank r = Order::rank(uKey, uBias);
    // The first levels at once: no step in a ring has its hole there.
    size_t iHole = 0;
    unsigned uDepth = 0;
    if (isFrontPair)
    {
        // The front's least child is the one set last or the least of the
        // others, found while the step before went down: the next front
        // waits for one compare instead of a group's.
        Place* const aFirst = aPlace + 1;
        const size_t iLane =
            Order::rank(aFirst[iOtherLane], uBias) < Order::rank(aFirst[iLastLane], uBias) ? iOtherLane : iLastLane;
        if (r <= Order::rank(aFirst[iLane], uBias))
        {
            aPlace[0] = uKey;
            iHole = NO_HOLE;
        }
        else
        {
            aPlace[0] = aFirst[iLane];
            iLastLane = uint8_t(iLane);
            iOtherLane = uint8_t(Order::leastChildBut(aFirst, iLane, uBias));
            iHole = 1 + iLane;
            uDepth = 1;
        }
    }
    for (; iHole != NO_HOLE; ++uDepth)
    {
        const size_t iFirst = ARITY * iHole + 1;
        if (iFirst >= uSize)
            break;
        if (uDepth == uAdmitDepth)
        {
            enqueue(uDepth, iHole, uKey, uBias);
            iHole = NO_HOLE;
            break;
        }
        if (uDepth + 1 == uAdmitDepth && uDeepestRing != 0)
            clearBelow(iHole, uAdmitDepth);
        typename Order::Rank least;
        const size_t iChild =
            iFirst + Order::leastChild(aPlace + iFirst, std::min(ARITY, uSize - iFirst), uBias, least);
        if (r <= least)
            break;
        aPlace[iHole] = aPlace[iChild];
        iHole = iChild;
    }
    if (iHole != NO_HOLE)
        aPlace[iHole] = uKey;
    // Deepest first: a step taken from a ring above may join the one below.
    for (unsigned uRingDepth = uDeepestRing; uRingDepth >= uAdmitDepth; --uRingDepth)
    {
        const uint32_t uDelay = uRingDepth == uDeepestRing ? DEEPEST_DELAY : DELAY;
        while (aRing[uRingDepth].uCount > uDelay)
            advanceOldest(uRingDepth);
    }
    return keyOfBits(Order::keyBits(uOutput));
}

template <typename Place>
void SteppedHeap<Place>::settle()
{
    for (unsigned uDepth = uAdmitDepth; uDepth <= uDeepestRing; ++uDepth)
        while (aRing[uDepth].uCount != 0)
            advanceOldest(uDepth);
}

template <typename Place>
Key SteppedHeap<Place>::front()
{
    // A step leaves the front final when it starts.
    return keyOfBits(PlaceOrder<Place>::keyBits(aPlace[0]));
}

template <typename Place>
void SteppedHeap<Place>::writeTail(uint32_t uMarkedCount, std::vector<BlockWriter*>& aWriter,
                                   std::vector<PartitionTable>& aTable, uint8_t& iFile, bool isPumping)
{
    // Counted by rank after the last key output: the unmarked keys come
    // first, ascending, then the marked ones, ascending. Counting needs no
    // sort and no memory beyond 256 KB, and pumps as it goes.
    typedef PlaceOrder<Place> Order;
    settle();
    const uint16_t uLastBits = Order::keyBits(uLastOutput);
    std::vector<uint32_t> aCount(size_t(1) << 16, 0);
    for (size_t i = 0; i < uSize; ++i)
    {
        ++aCount[uint16_t(Order::keyBits(aPlace[i]) - uLastBits)];
        pump(isPumping);
    }
    const size_t uUnmarked = uSize - uMarkedCount;
    size_t uWritten = 0;
    for (size_t iRank = 0; iRank < aCount.size(); ++iRank)
    {
        const Key key = keyOfBits(uint16_t(iRank + uLastBits));
        for (uint32_t u = aCount[iRank]; u > 0; --u)
        {
            if (uWritten++ == uUnmarked)
            {
                // The marked keys make one more run, on the next file.
                iFile = uint8_t((iFile + 1) % aWriter.size());
                aTable[iFile].aPartitionSize.push_back(0);
            }
            aWriter[iFile]->write(key);
            ++aTable[iFile].aPartitionSize.back();
            pump(isPumping);
        }
    }
}

template class SteppedHeap<uint16_t>;
}
