#ifndef SORTBENCH_PROCESSIO_H
#define SORTBENCH_PROCESSIO_H

#include <cstdint>

// A process's storage counters, from /proc/self/io: what it made the kernel
// read from and write to the storage device, page cache hits left out, and
// its read and write system calls. All the process's threads count, so a
// sorter's writer thread and STXXL's I/O threads are in.
namespace ProcessIo
{
struct Counters
{
    uint64_t uReadBytes = 0;       // read_bytes: fetched from storage, readahead and direct I/O included
    uint64_t uWriteBytes = 0;      // write_bytes: sent or bound for storage, counted when a page is dirtied
    uint64_t uCancelledBytes = 0;  // cancelled_write_bytes: dirtied, then truncated or deleted unwritten
    uint64_t uReadCalls = 0;       // syscr
    uint64_t uWriteCalls = 0;      // syscw

    // Bytes that really reached storage: the ones dirtied less the ones
    // cancelled (a work file deleted before its writeback), never below 0.
    uint64_t writtenBytes() const;
};

// What happened between two readings, counter by counter.
Counters operator-(const Counters& after, const Counters& before);

// This process's counters; false when the kernel keeps none (a kernel
// without task I/O accounting).
bool read(Counters& counters);
}

#endif
