#ifndef SORTBENCH_MERGEPOOL_H
#define SORTBENCH_MERGEPOOL_H

#include <cstddef>
#include <cstdint>

#include "keys/key.h"

// The three-way merge's pool: the next key of each of at most three input
// files, kept sorted, of equal keys the one inserted first coming out first.
// With so few entries a sorted array does a map's work without a tree node
// per key. An entry is the key (biased to unsigned) above the file in its
// two low bits, so that one unsigned comparison orders entries by key; free
// places hold EMPTY, above every entry, so that an insertion is a fixed set
// of selects, not a loop of branches that random keys mispredict.
// Header only: the merge calls it once per key and it must inline.
class MergePool
{
public:
    static const uint8_t SLOTS = 3;

    MergePool() : uSize(0)
    {
        for (uint32_t& uEntry : aEntry)
            uEntry = EMPTY;
    }
    bool empty() const { return uSize == 0; }
    size_t size() const { return uSize; }
    // An entry as the pool holds it, and its parts.
    static uint32_t entry(key_type key, uint8_t iFile) { return (uint32_t(int32_t(key) + KEY_BIAS) << 2) | iFile; }
    static key_type keyOf(uint32_t uEntry) { return key_type(int32_t(uEntry >> 2) - KEY_BIAS); }
    static uint8_t fileOf(uint32_t uEntry) { return uint8_t(uEntry & 3); }
    void emplace(Key key, uint8_t iFile) { emplaceEntry(entry(key.getKey(), iFile)); }
    // Inserts after every entry whose key is not greater; at most two
    // entries may be there.
    void emplaceEntry(uint32_t uNew)
    {
        // An entry with a key not greater than the new one's, whatever its
        // file, is at most uNew | 3.
        const uint32_t uLast = uNew | 3;
        const uint32_t uFirst = aEntry[0];
        const uint32_t uSecond = aEntry[1];
        // All ones where the new entry goes after that one: masks, as a
        // compiler turns plain conditions back into branches.
        const uint32_t uAfterFirst = 0u - uint32_t(uFirst <= uLast);
        const uint32_t uAfterSecond = 0u - uint32_t(uSecond <= uLast);
        const uint32_t uMiddle = (uFirst & ~uAfterFirst) | (uNew & uAfterFirst);
        aEntry[0] = (uFirst & uAfterFirst) | (uNew & ~uAfterFirst);
        aEntry[1] = (uSecond & uAfterSecond) | (uMiddle & ~uAfterSecond);
        aEntry[2] = (uNew & uAfterSecond) | (uSecond & ~uAfterSecond);
        ++uSize;
    }
    // Removes the first entry, the least key; the pool must not be empty.
    uint32_t takeFirstEntry()
    {
        const uint32_t uEntry = aEntry[0];
        aEntry[0] = aEntry[1];
        aEntry[1] = aEntry[2];
        aEntry[2] = EMPTY;
        --uSize;
        return uEntry;
    }

private:
    static const int32_t KEY_BIAS = 32768;
    static const uint32_t EMPTY = UINT32_MAX;
    static_assert(SLOTS <= 4, "a file index takes two bits of an entry");
    uint32_t aEntry[SLOTS];
    size_t uSize;
};

#endif
