#ifndef SORTBENCH_SORTSTATISTICS_H
#define SORTBENCH_SORTSTATISTICS_H

#include <cstdint>

// What the textbooks compare external sorts by, for the sort under way:
// its initial runs, its passes (merge passes, polyphase phases, or the
// quicksort's partition steps), and the keys it read and wrote, counted
// per block by IoCount. The front ends reset the figures before a sort and
// read them after it.
namespace SortStatistics
{
struct Figures
{
    uint64_t uInitialRuns = 0;
    uint64_t uPasses = 0;
    uint64_t uKeysRead = 0;
    uint64_t uKeysWritten = 0;
    uint64_t uKeysSorted = 0;  // the keys the sorter took from its input
};

void reset();
void setInitialRuns(uint64_t uRuns);
void addPass();
void setKeysSorted(uint64_t uKeys);
Figures figures();
}

#endif
