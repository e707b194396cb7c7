#include "sorters/runwriter.h"

#include <algorithm>
#include <system_error>

namespace RunWriter
{
namespace
{
// The block of a writer that writes on its owner's thread: below twice
// BlockWriter::THREAD_MIN_KEYS, so that the block writer starts no thread,
// and whole pages.
const uint32_t HERE_BLOCK_KEYS = BlockWriter::THREAD_MIN_KEYS;
static_assert(HERE_BLOCK_KEYS / 2 < BlockWriter::THREAD_MIN_KEYS, "written on the owner's thread");
static_assert(HERE_BLOCK_KEYS % PAGE_KEYS == 0, "blocks of whole pages");

// The largest half of whole pages whose block still fits 32 bits.
const uint32_t MAX_HALF_KEYS = (UINT32_MAX / 2) / PAGE_KEYS * PAGE_KEYS;
}

uint32_t blockKeys(uint32_t uCapacity)
{
    const uint64_t uHalfCapacity = (uint64_t(uCapacity) + 1) / 2;
    const uint64_t uHalf = std::max<uint64_t>((uHalfCapacity + PAGE_KEYS - 1) / PAGE_KEYS * PAGE_KEYS, MIN_HALF_KEYS);
    return 2 * uint32_t(std::min<uint64_t>(uHalf, MAX_HALF_KEYS));
}

std::unique_ptr<BlockWriter> open(std::fstream* file, uint32_t uCapacity)
{
    try
    {
        return std::unique_ptr<BlockWriter>(new BlockWriter(file, blockKeys(uCapacity)));
    }
    catch (const std::system_error&)
    {
        // The only system error a writer's construction throws: its thread
        // did not start.
        return std::unique_ptr<BlockWriter>(new BlockWriter(file, HERE_BLOCK_KEYS));
    }
}
}
