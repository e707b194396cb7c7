#include "bench/floormeasure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/benchfailure.h"
#include "bench/benchfiles.h"

namespace Bench
{
// The floor: one pass that reads the key file and writes a copy, in large
// blocks, synced; no sort can move its data to and from storage in less.
PartFigures runFloor(const Options& options)
{
    std::remove("floor.bin");
    settleDirtyPages(options);
    std::vector<char> aBlock(FLOOR_BLOCK_BYTES);
    markPartStart();
    const Clock::time_point start = Clock::now();
    const int iIn = open("input.bin", O_RDONLY);
    const int iOut = open("floor.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (iIn < 0 || iOut < 0)
        fail(std::string("floor: cannot open input.bin or floor.bin: ") + std::strerror(errno));
    ssize_t iRead = 0;
    while ((iRead = read(iIn, aBlock.data(), aBlock.size())) > 0)
    {
        for (ssize_t iDone = 0; iDone < iRead;)
        {
            const ssize_t iWritten = write(iOut, aBlock.data() + iDone, size_t(iRead - iDone));
            if (iWritten < 0)
                fail(std::string("floor: cannot write floor.bin: ") + std::strerror(errno));
            iDone += iWritten;
        }
    }
    if (iRead < 0 || fsync(iOut) != 0)
        fail(std::string("floor: cannot copy input.bin: ") + std::strerror(errno));
    close(iIn);
    close(iOut);
    PartFigures figures;
    figures.seconds = secondsSince(start);
    figures.isSort = false;
    markPartEnd();
    return figures;
}
}
