#ifndef SORTBENCH_CHECKSORT_H
#define SORTBENCH_CHECKSORT_H

#include <cstdint>
#include <deque>
#include <fstream>
#include <string>

#include <queue>

#include "keys/key.h"

// Answers whether the first keys of a key file are in non-decreasing
// (signed) order, and where the order first breaks. Exactly the keys asked
// about are examined, never a key after them. An empty file is sorted, and
// a file shorter than asked is checked as far as it goes; but a file that
// cannot be opened or read is neither sorted nor unsorted: both calls throw
// std::system_error for it (see throwStreamFailure).
class CheckSort
{
public:
    CheckSort();

    // True when the first min(uKeyQuantity, n) keys of the file's n whole
    // keys are in non-decreasing order.
    bool isSorted(const char* sFileName, uint32_t uKeyQuantity);
    // The position (from 0) of the first of those keys that is smaller than
    // the key before it, or -1 when they are in order.
    int64_t firstOutOfOrder(const char* sFileName, uint64_t uKeyQuantity);

private:
    static const uint32_t QUEUE_CAPACITY = 4096;  // keys read ahead at most

    void FiletoQueue(std::queue<key_type, std::deque<key_type> >& aKey, std::fstream& file, uint64_t uKeysLeft,
                     const char* sFileName);
};

#endif
