#ifndef SORTBENCH_KEYAREA_H
#define SORTBENCH_KEYAREA_H

#include <cstdint>
#include <vector>

#include "keys/key.h"

// The external quicksort's area: an ordered multiset of keys. Keys are
// 16-bit, and equal keys cannot be told apart, so the multiset is a count
// per key value with a two-level bitmap of the values present: inserting is
// constant time and taking the least or greatest key scans at most a few
// dozen words, whatever the number of keys held, with no allocation per key.
class KeyArea
{
public:
    KeyArea();

    void insert(Key key);
    // Both require a non-empty area.
    Key extractLeast();
    Key extractGreatest();
    uint64_t size() const;
    bool empty() const;
    // The memory an area holds, whatever its keys: the counts and bitmaps.
    static uint64_t memoryBytes();

private:
    static const uint32_t VALUE_COUNT = 65536;
    static const uint32_t BITS_PER_WORD = 64;
    static const uint32_t WORD_COUNT = VALUE_COUNT / BITS_PER_WORD;
    static const uint32_t SUMMARY_COUNT = WORD_COUNT / BITS_PER_WORD;
    // Values one summary word stands for.
    static const uint32_t VALUES_PER_SUMMARY_WORD = BITS_PER_WORD * BITS_PER_WORD;

    void take(uint32_t uIndex);

    std::vector<uint32_t> aCount;      // keys held per value, indexed in key order
    std::vector<uint64_t> aPresent;    // bit per value: its count is not zero
    uint64_t aSummary[SUMMARY_COUNT];  // bit per word of aPresent: it is not zero
    uint64_t uSize;
};

#endif
