#ifndef SORTBENCH_RUNWRITER_H
#define SORTBENCH_RUNWRITER_H

#include <cstdint>
#include <fstream>
#include <memory>

#include "buffers/blockwriter.h"

// The writers of the work files of the replacement-selection sorters (the
// balanced merge and the polyphase merge): block writers that stand where a
// write buffer of the capacity the buffer setting gives would, so that the
// sort's heap work does not wait for its writes. Each transfer is a whole
// number of pages (but for the last, at the flush), and a work file is
// written from its start, so every transfer begins at a page boundary: the
// kernel fills whole pages, never one page in two writes.
namespace RunWriter
{
// Keys in one page.
const uint32_t PAGE_KEYS = 4096 / sizeof(key_type);
// The least half block: large enough to be written behind, and few
// enough bytes (64 KB) that three writers cost under 0.4 MB besides the
// budget.
const uint32_t MIN_HALF_KEYS = 1 << 15;
static_assert(MIN_HALF_KEYS >= BlockWriter::THREAD_MIN_KEYS, "the least half is written behind");
static_assert(MIN_HALF_KEYS % PAGE_KEYS == 0, "halves of whole pages");

// The block (both halves) of a writer for a buffer of uCapacity keys: the
// memory of that buffer, each half rounded up to whole pages and never
// below MIN_HALF_KEYS; at most the largest such block below 2^32 keys.
uint32_t blockKeys(uint32_t uCapacity);

// A writer onto file from its current position, which must be the file's
// start for the transfers to fall on page boundaries. When the system
// refuses the writer its thread (a process at its thread limit), the keys
// go out on the caller's thread, in blocks of whole pages: the sort still
// finishes, it only waits for its writes.
std::unique_ptr<BlockWriter> open(std::fstream* file, uint32_t uCapacity);
}

#endif
