#ifndef SORTBENCH_HUGEPAGES_H
#define SORTBENCH_HUGEPAGES_H

#include <cstddef>

// Large blocks of keys (a multiway chunk, a merge buffer, a heap) are
// touched once through, and where each first touch of a 4 KB page costs
// microseconds the faults weigh on the first chunk's read (bench/results/
// RESULTS.md, "Measurements that were in code comments"). Huge pages take
// one fault per 2 MB.
namespace HugePages
{
// Asks for huge pages over the whole 2 MB pages inside [pStart, pStart +
// uBytes), memory that nothing has touched yet; the ends stay in small
// pages, so a block that is only partly filled costs at most one huge page
// more than it holds. Only advice: where the kernel declines, nothing changes.
void advise(const void* pStart, size_t uBytes);
}

#endif
