/*
 * Stores each key under an index whose unsigned order is the keys' signed order, so the lowest or
 * highest set bit leads to the least or greatest key. Inserting a value's first copy sets its bits
 * and taking its last clears them; both extractions rely on the two bitmap levels agreeing with
 * the counts.
 */
#include "sorters/keyarea.h"

namespace
{
// The sign bit: flipping it maps signed keys in ascending order to
// 0 .. 65535 ascending.
const uint32_t SIGN_BIT = 0x8000u;

// Signed keys in ascending order map to 0 .. 65535 ascending.
inline uint32_t indexOf(Key key)
{
    // The cast to 16 bits stops sign extension: -1 becomes 0xFFFF, then index 0x7FFF, just below
    // key 0 at 0x8000.
    return uint32_t(uint16_t(key.getKey())) ^ SIGN_BIT;
}

inline Key keyOf(uint32_t uIndex)
{
    return Key(key_type(uint16_t(uIndex ^ SIGN_BIT)));
}
}

KeyArea::KeyArea() : aCount(VALUE_COUNT, 0), aPresent(WORD_COUNT, 0), aSummary(), uSize(0) {}

void KeyArea::insert(Key key)
{
    const uint32_t uIndex = indexOf(key);
    if (aCount[uIndex]++ == 0)
    {
        aPresent[uIndex / BITS_PER_WORD] |= uint64_t(1) << (uIndex % BITS_PER_WORD);
        // Key 5 has index 32773: bit 5 of word 512, which is bit 0 of summary word 8.
        aSummary[uIndex / VALUES_PER_SUMMARY_WORD] |= uint64_t(1) << (uIndex / BITS_PER_WORD % BITS_PER_WORD);
    }
    ++uSize;
}

void KeyArea::take(uint32_t uIndex)
{
    --uSize;
    if (--aCount[uIndex] != 0)
        return;
    uint64_t& uWord = aPresent[uIndex / BITS_PER_WORD];
    uWord &= ~(uint64_t(1) << (uIndex % BITS_PER_WORD));
    // Other values may share the word, so its summary bit goes only with the last of them.
    if (uWord == 0)
        aSummary[uIndex / VALUES_PER_SUMMARY_WORD] &= ~(uint64_t(1) << (uIndex / BITS_PER_WORD % BITS_PER_WORD));
}

Key KeyArea::extractLeast()
{
    uint32_t iSummary = 0;
    // Has no bound of its own: a non-empty area guarantees a set bit.
    while (aSummary[iSummary] == 0)
        ++iSummary;
    const uint32_t iWord = iSummary * BITS_PER_WORD + uint32_t(__builtin_ctzll(aSummary[iSummary]));
    const uint32_t uIndex = iWord * BITS_PER_WORD + uint32_t(__builtin_ctzll(aPresent[iWord]));
    take(uIndex);
    return keyOf(uIndex);
}

Key KeyArea::extractGreatest()
{
    uint32_t iSummary = SUMMARY_COUNT - 1;
    while (aSummary[iSummary] == 0)
        --iSummary;
    // 63 less the leading zeros is the highest set bit: with bits 0 and 5 set, 63 - 58 = 5.
    const uint32_t iWord =
        iSummary * BITS_PER_WORD + (BITS_PER_WORD - 1) - uint32_t(__builtin_clzll(aSummary[iSummary]));
    const uint32_t uIndex = iWord * BITS_PER_WORD + (BITS_PER_WORD - 1) - uint32_t(__builtin_clzll(aPresent[iWord]));
    take(uIndex);
    return keyOf(uIndex);
}

uint64_t KeyArea::size() const
{
    return uSize;
}

bool KeyArea::empty() const
{
    return uSize == 0;
}

uint64_t KeyArea::memoryBytes()
{
    // The summary lies inside the object, so sizeof already counts it; the vectors' elements are
    // added.
    return sizeof(KeyArea) + VALUE_COUNT * sizeof(uint32_t) + WORD_COUNT * sizeof(uint64_t);
}
