#include "sorters/keyarea.h"

namespace
{
// Signed keys in ascending order map to 0 .. 65535 ascending.
inline uint32_t indexOf(Key key)
{
    return uint32_t(uint16_t(key.getKey())) ^ 0x8000u;
}

inline Key keyOf(uint32_t uIndex)
{
    return Key(key_type(uint16_t(uIndex ^ 0x8000u)));
}
}

KeyArea::KeyArea() : aCount(VALUE_COUNT, 0), aPresent(WORD_COUNT, 0), aSummary(), uSize(0) {}

void KeyArea::insert(Key key)
{
    const uint32_t uIndex = indexOf(key);
    if (aCount[uIndex]++ == 0)
    {
        aPresent[uIndex / 64] |= uint64_t(1) << (uIndex % 64);
        aSummary[uIndex / 4096] |= uint64_t(1) << (uIndex / 64 % 64);
    }
    ++uSize;
}

void KeyArea::take(uint32_t uIndex)
{
    --uSize;
    if (--aCount[uIndex] != 0)
        return;
    uint64_t& uWord = aPresent[uIndex / 64];
    uWord &= ~(uint64_t(1) << (uIndex % 64));
    if (uWord == 0)
        aSummary[uIndex / 4096] &= ~(uint64_t(1) << (uIndex / 64 % 64));
}

Key KeyArea::extractLeast()
{
    uint32_t iSummary = 0;
    while (aSummary[iSummary] == 0)
        ++iSummary;
    const uint32_t iWord = iSummary * 64 + uint32_t(__builtin_ctzll(aSummary[iSummary]));
    const uint32_t uIndex = iWord * 64 + uint32_t(__builtin_ctzll(aPresent[iWord]));
    take(uIndex);
    return keyOf(uIndex);
}

Key KeyArea::extractGreatest()
{
    uint32_t iSummary = SUMMARY_COUNT - 1;
    while (aSummary[iSummary] == 0)
        --iSummary;
    const uint32_t iWord = iSummary * 64 + 63 - uint32_t(__builtin_clzll(aSummary[iSummary]));
    const uint32_t uIndex = iWord * 64 + 63 - uint32_t(__builtin_clzll(aPresent[iWord]));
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
