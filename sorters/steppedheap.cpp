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
};

// The places of the top levels that fit in 256 KB: the levels that stay in
// cache.
size_t cachedPlaces(size_t uArity, size_t uPlaceBytes)
{
    size_t uPlaces = 1;
    while ((uPlaces * uArity + 1) * uPlaceBytes <= (size_t(256) << 10))
        uPlaces = uPlaces * uArity + 1;
    return uPlaces;
}

inline Key keyOfBits(uint16_t uBits)
{
    return Key(int16_t(uint16_t(uBits ^ 0x8000u)));
}
}

template <typename Place>
SteppedHeap<Place>::SteppedHeap()
    : aPlace(nullptr), uSize(0), uLastOutput(0), uInFlight(0), uBusySlots(0), iFrontSlot(NO_PLACE), isFetchAhead(true),
      uSteps(0), uNextTrialBound(0), iTrial(0), timeStraightDown(0)
{
    for (size_t iSlot = 0; iSlot < STEPS_IN_FLIGHT; ++iSlot)
        aHoleParent[iSlot] = NO_PARENT;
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
}

template <typename Place>
void SteppedHeap<Place>::append(Key key)
{
    aPlace[uSize++] = PlaceOrder<Place>::make(key);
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
}

template <typename Place>
bool SteppedHeap<Place>::isBlocked(size_t iHole) const
{
    // Every slot at once: four parents to a vector compare.
#if defined(__SSE2__)
    const __m128i hole = _mm_set1_epi32(int32_t(uint32_t(iHole)));
    __m128i isFound = _mm_setzero_si128();
    for (size_t iSlot = 0; iSlot < STEPS_IN_FLIGHT; iSlot += 4)
        isFound = _mm_or_si128(
            isFound, _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(aHoleParent + iSlot)), hole));
    return _mm_movemask_epi8(isFound) != 0;
#else
    bool isFound = false;
    for (size_t iSlot = 0; iSlot < STEPS_IN_FLIGHT; ++iSlot)
        isFound |= aHoleParent[iSlot] == iHole;
    return isFound;
#endif
}

template <typename Place>
bool SteppedHeap<Place>::advance(size_t iSlot)
{
    typedef PlaceOrder<Place> Order;
    // The first levels, a few hundred KB, stay in cache: a step goes
    // through them without waiting.
    static const size_t CACHED_PLACES = cachedPlaces(ARITY, sizeof(Place));
    if (aRoundsToWait[iSlot] != 0)
    {
        --aRoundsToWait[iSlot];
        return true;
    }
    size_t iHole = aHole[iSlot];
    const Place uKey = aKey[iSlot];
    const uint16_t uBias = aBias[iSlot];
    const typename Order::Rank r = Order::rank(uKey, uBias);
    while (!isBlocked(iHole))
    {
        const size_t iFirst = ARITY * iHole + 1;
        typename Order::Rank least = 0;
        size_t iChild = 0;
        if (iFirst < uSize)
            iChild = iFirst + Order::leastChild(aPlace + iFirst, std::min(ARITY, uSize - iFirst), uBias, least);
        if (iFrontSlot == iSlot)
            iFrontSlot = NO_PLACE;
        if (iFirst >= uSize || r <= least)
        {
            aPlace[iHole] = uKey;
            aHoleParent[iSlot] = NO_PARENT;
            uBusySlots &= ~(uint32_t(1) << iSlot);
            return false;
        }
        aPlace[iHole] = aPlace[iChild];
        aHoleParent[iSlot] = uint32_t(iHole);
        iHole = iChild;
        const size_t iNextFirst = ARITY * iChild + 1;
        if (iNextFirst >= CACHED_PLACES && isFetchAhead)
        {
            // Fetch the next group now and let the other steps run while
            // it arrives.
            if (iNextFirst < uSize)
            {
                for (size_t uByte = 0; uByte < ARITY * sizeof(Place); uByte += 64)
                    __builtin_prefetch(reinterpret_cast<const char*>(aPlace + iNextFirst) + uByte);
                aRoundsToWait[iSlot] = 1;
            }
            break;
        }
    }
    aHole[iSlot] = iHole;
    return true;
}

template <typename Place>
void SteppedHeap<Place>::advanceAll()
{
    // Oldest first: an older step's move can clear the way for a younger
    // one in the same round.
    size_t uKept = 0;
    for (size_t i = 0; i < uInFlight; ++i)
    {
        const uint8_t iSlot = aAgeOrder[i];
        if (advance(iSlot))
            aAgeOrder[uKept++] = iSlot;
    }
    uInFlight = uKept;
}

template <typename Place>
void SteppedHeap<Place>::nextTrial()
{
    const auto now = std::chrono::steady_clock::now();
    switch (iTrial)
    {
    case 0:  // an epoch begins: first straight down
        isFetchAhead = false;
        iTrial = 1;
        uNextTrialBound += TRIAL_STEPS;
        break;
    case 1:  // then fetching ahead
        timeStraightDown = now - trialStart;
        isFetchAhead = true;
        iTrial = 2;
        uNextTrialBound += TRIAL_STEPS;
        break;
    default:  // and the faster for the rest of the epoch
        isFetchAhead = now - trialStart < timeStraightDown;
        iTrial = 0;
        uNextTrialBound += EPOCH_STEPS - 2 * TRIAL_STEPS;
        break;
    }
    trialStart = now;
}

template <typename Place>
Key SteppedHeap<Place>::replaceFront(Key key)
{
    if (uSteps++ == uNextTrialBound)
        nextTrial();
    do
        advanceAll();
    while (iFrontSlot != NO_PLACE || uInFlight == STEPS_IN_FLIGHT);
    const Place uOutput = aPlace[0];
    uLastOutput = uOutput;
    const size_t iSlot = size_t(__builtin_ctz(~uBusySlots));
    uBusySlots |= uint32_t(1) << iSlot;
    aHole[iSlot] = 0;
    aHoleParent[iSlot] = NO_PARENT;
    aKey[iSlot] = PlaceOrder<Place>::make(key);
    aBias[iSlot] = uint16_t(PlaceOrder<Place>::keyBits(uOutput) ^ 0x8000u);
    aRoundsToWait[iSlot] = 0;
    aAgeOrder[uInFlight++] = uint8_t(iSlot);
    iFrontSlot = iSlot;
    return keyOfBits(PlaceOrder<Place>::keyBits(uOutput));
}

template <typename Place>
void SteppedHeap<Place>::settle()
{
    while (uInFlight != 0)
        advanceAll();
}

template <typename Place>
Key SteppedHeap<Place>::front()
{
    while (iFrontSlot != NO_PLACE)
        advanceAll();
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
