#ifndef SORTBENCH_PARTRUNNER_H
#define SORTBENCH_PARTRUNNER_H

#include <cstdint>
#include <functional>
#include <string>

#include "bench/benchoptions.h"
#include "bench/timedpart.h"

// Runs the bench's timed parts: in the cache here, and beyond it (with
// --cache-limit) each in a child process inside a memory group of its own
// that leaves it about the cache limit of page cache (MemoryGroup), with
// the checks, made before anything, that the machine has room for it.
//
// Errors: a group that cannot be made or would not leave the machine room,
// and a part that fails, is killed or outgrows the room, fail the bench
// (Bench::fail).
namespace Bench
{
// Bytes as the out-of-cache lines show them: "12.3 MB" (10^6 bytes).
std::string megabytes(uint64_t uBytes);

// The memory of each kind of part beyond its page cache.
uint64_t floorOwnBytes();
uint64_t methodOwnBytes(const Options& options);
uint64_t stxxlOwnBytes(const Options& options);

// Checks, before anything is made, that the out-of-cache mode can run here:
// room for its largest group, a group can be made, and the kernel counts
// the process's I/O. Returns the kind and place of the groups, for the
// report.
std::string checkOutOfCache(const Options& options);

// Runs one timed part and prints its line, labelled sLabel. In the cache it
// runs here. Out of it, it runs in a child process inside a memory group of
// its own, which first may hold the cache limit and uOwnBytes; then, every
// tick, the group's limit follows its anonymous memory plus the cache limit,
// so that the part keeps about that much page cache however much memory of
// its own it takes. The child sends the part's figures back. A part that
// needs more than the machine has safely fails the bench.
PartFigures runPart(const Options& options, const std::string& sLabel, uint64_t uOwnBytes,
                    const std::function<PartFigures()>& part);
}

#endif
