#ifndef QUICKSORT_H
#define QUICKSORT_H

#include <cstdint>
#include <fstream>
#include <utility>

#include "../keys/key.h"
#include "keyarea.h"

// External quicksort of the first keys of a key file, in place: a stretch
// is partitioned around a band of keys held in an ordered in-memory area,
// read from both ends towards the middle and written back at both ends;
// then the two outer pieces are sorted the same way. Only the file itself
// is written, and nothing past the sorted keys. Reports nothing.
class Quicksort
{
public:
    Quicksort();

    // uMemorySize and uBufferSize are budgets in bytes.
    void Sort(const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize);

    // Area capacity in keys: (memory budget - buffer budget) / 24 bytes per
    // entry, computed without wrap-around and at least 2 (a partition step
    // needs room for one key between its reads and its writes).
    static uint32_t AreaCapacity(uint32_t uMemorySize, uint32_t uBufferSize);
    // Keys per buffer: four buffers share the buffer budget; at least one.
    static uint32_t BufferCapacity(uint32_t uBufferSize);

private:
    void Run(std::fstream& lowerReadFile, std::fstream& lowerWriteFile, std::fstream& upperFile, int_fast32_t left,
             int_fast32_t right);
    std::pair<int_fast32_t, int_fast32_t> Partition(std::fstream& lowerReadFile, std::fstream& lowerWriteFile,
                                                    std::fstream& upperFile, int_fast32_t left, int_fast32_t right);
    // The least key (of equals, any: they cannot be told apart), and the greatest.
    Key ExtractMinorKey(KeyArea& aKey);
    Key ExtractGreaterKey(KeyArea& aKey);

    uint32_t uKeyQuantity;  // keys to sort, from the start of the file
    uint32_t uMemorySize;   // area capacity, in keys
    uint32_t uBufferSize;   // capacity of each of the four buffers, in keys
    // The partition steps' area; every step leaves it empty, so one serves
    // them all without being built anew for each small stretch.
    KeyArea aKey;
};

#endif
