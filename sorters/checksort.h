#ifndef CHECKSORT_H
#define CHECKSORT_H

#include <cstdint>
#include <deque>
#include <fstream>
#include <queue>

#include "../keys/key.h"

// Answers whether the first keys of a key file are in non-decreasing
// (signed) order. Reports nothing else: a file that cannot be opened reads
// as empty, and an empty file is sorted.
class CheckSort
{
public:
    CheckSort();

    // Examines the first uKeyQuantity keys, rounded up to an even count,
    // plus the key right after them when it has already been read ahead.
    bool isSorted(const char* sFileName, uint32_t uKeyQuantity);

private:
    static const uint32_t QUEUE_CAPACITY = 4096;  // keys read ahead at most

    void FiletoQueue(std::queue<key_type, std::deque<key_type> >& aKey, std::fstream& file);
};

#endif
