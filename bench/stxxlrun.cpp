/*
 * Times STXXL's external sort from reading input.bin to writing stxxl.bin. The process first
 * replaces itself if OMP_NUM_THREADS differs from the wanted count; the disk must then be
 * registered before a run fills its external vector. Each run streams the keys in, sorts them
 * within the memory budget and streams them out.
 */
#include "bench/stxxlrun.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stxxl/io>
#include <stxxl/sort>
#include <stxxl/vector>
#include <unistd.h>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "bench/benchfailure.h"
#include "bench/benchfiles.h"

namespace Bench
{
namespace
{
struct StxxlLess
{
    bool operator()(int16_t a, int16_t b) const { return a < b; }
    int16_t min_value() const { return INT16_MIN; }
    int16_t max_value() const { return INT16_MAX; }
};

typedef stxxl::VECTOR_GENERATOR<int16_t>::result StxxlVector;
}

uint64_t stxxlExtraBytes()
{
    // Cached pages times blocks per page, plus four blocks for writer and reader: 8 pages of 4
    // blocks would give 36 blocks.
    return uint64_t(StxxlVector::block_size) * (StxxlVector::page_size * StxxlVector::pager_type().size() + 4);
}

void giveStxxlThreads(unsigned uThreads, char** argv)
{
    const std::string sThreads = std::to_string(uThreads);
    const char* const sGiven = std::getenv("OMP_NUM_THREADS");
    // This match also ends the restart: the new process finds the value set below and returns
    // instead of executing itself again.
    if (sGiven != nullptr && sThreads == sGiven)
        return;
    if (setenv("OMP_NUM_THREADS", sThreads.c_str(), 1) != 0)
        fail(std::string("cannot set OMP_NUM_THREADS: ") + std::strerror(errno));
    // execv discards whatever stdio still buffers, so pending output has to go out first.
    std::fflush(stdout);
    execv("/proc/self/exe", argv);
    fail("cannot start the bench again with OMP_NUM_THREADS=" + sThreads + ": " + std::strerror(errno));
}

std::string openMpThreadsText()
{
#ifdef _OPENMP
    return " (OpenMP takes " + std::to_string(omp_get_max_threads()) + ")";
#else
    return "";
#endif
}

void addStxxlDisk(const Options& options)
{
    // A disk file of its own in the work folder, grown as needed and
    // unlinked at the end: STXXL has nothing to complain about.
    stxxl::disk_config disk("stxxl.disk", uint64_t(options.uKeyCount) * 2 * 3, "syscall unlink");
    // The starting size is three times the key file, 6,000,000 bytes for 1,000,000 keys; autogrow
    // lets the disk pass it.
    disk.autogrow = true;
    stxxl::config::get_instance()->add_disk(disk);
}

PartFigures runStxxl(const Options& options, const KeyFile::Histogram& inputCounts)
{
    typedef StxxlVector Vector;
    settleDirtyPages(options);
    markPartStart();
    const Clock::time_point start = Clock::now();
    {
        // The enclosing scope closes stxxl.bin and frees the vector before syncFile and the
        // clock's stop, so both are timed and the stream's buffer has reached the file.
        Vector aKey;
        {
            std::ifstream in("input.bin", std::ios::binary);
            Vector::bufwriter_type writer(aKey);
            std::vector<int16_t> aBlock(1 << 16);
            // A short last block fails the read but leaves gcount above 0: 70,000 keys arrive as
            // 65,536, then 4,464.
            while (in.read(reinterpret_cast<char*>(aBlock.data()), std::streamsize(aBlock.size() * 2)) ||
                   in.gcount() > 0)
            {
                const size_t uRead = size_t(in.gcount()) / 2;
                for (size_t i = 0; i < uRead; ++i)
                    writer << aBlock[i];
            }
            writer.finish();
        }
        stxxl::sort(aKey.begin(), aKey.end(), StxxlLess(), options.uMemorySize);
        std::ofstream out("stxxl.bin", std::ios::binary | std::ios::trunc);
        std::vector<int16_t> aBlock;
        aBlock.reserve(1 << 16);
        for (Vector::bufreader_type reader(aKey); !reader.empty(); ++reader)
        {
            aBlock.push_back(*reader);
            if (aBlock.size() == aBlock.capacity())
            {
                out.write(reinterpret_cast<const char*>(aBlock.data()), std::streamsize(aBlock.size() * 2));
                aBlock.clear();
            }
        }
        out.write(reinterpret_cast<const char*>(aBlock.data()), std::streamsize(aBlock.size() * 2));
    }
    if (options.uCacheLimit != 0)
        syncFile("stxxl.bin");
    PartFigures figures;
    figures.seconds = secondsSince(start);
    markPartEnd();
    figures.isVerified = verify("stxxl.bin", inputCounts, options.uKeyCount);
    return figures;
}
}
