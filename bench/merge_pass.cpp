// The multiway method's last merge pass alone: RUNS sorted runs of random
// keys (default 3), KEYS in all (default 100 000 000), lie on three work
// files, one run per file and then round again, as the run generation deals
// them; the pass merges them into an output file with the budget MEMORY in
// bytes (default 100 000 000). Each of REPEAT passes (default 3) is timed
// and checked (sorted, and the same keys); the median is printed in
// nanoseconds per key, by the wall clock and in processor time (all
// threads, user space and kernel), beside the floor its I/O sets: reading the three files and
// writing the output in blocks, with no merging at all.
//
//   sortbench-merge-pass [KEYS [RUNS [MEMORY [REPEAT]]]]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "runtime/eventpump.h"
#include "sorters/balancedmerge_multipath.h"

namespace
{
typedef std::chrono::steady_clock Clock;

const unsigned FILE_COUNT = 3;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The processor time of every thread of the process, in user space and in
// the kernel: on a busy machine the wall clock also counts the time others
// had the processors.
void processorSeconds(double& user, double& system)
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    user = double(usage.ru_utime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec);
    system = double(usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_stime.tv_usec);
}

struct Timing
{
    double wall = 0;
    double user = 0;
    double system = 0;

    // Starts the clocks; stop() takes the time since.
    Timing()
    {
        processorSeconds(user, system);
        start = Clock::now();
    }
    void stop()
    {
        wall = secondsSince(start);
        double userNow, systemNow;
        processorSeconds(userNow, systemNow);
        user = userNow - user;
        system = systemNow - system;
    }

private:
    Clock::time_point start;
};

[[noreturn]] void fail(const std::string& sMessage)
{
    std::fprintf(stderr, "sortbench-merge-pass: %s\n", sMessage.c_str());
    std::exit(2);
}

// A fixed stream of keys, the same on every run.
struct KeyStream
{
    uint64_t uState = 1;
    int16_t next()
    {
        uState = uState * 6364136223846793005ull + 1442695040888963407ull;
        return int16_t(uState >> 48);
    }
};

std::string fileName(unsigned iFile)
{
    return "run" + std::to_string(iFile) + ".bin";
}

// Writes the runs, dealt over the files in turn; returns the count of each
// key value, for the check.
std::vector<uint64_t> writeRuns(uint64_t uKeyCount, uint64_t uRunLength)
{
    std::vector<uint64_t> aCount(65536, 0);
    std::vector<std::ofstream> aFile;
    for (unsigned i = 0; i < FILE_COUNT; ++i)
        aFile.emplace_back(fileName(i), std::ios::binary | std::ios::trunc);
    KeyStream stream;
    std::vector<int16_t> aKey;
    std::vector<uint64_t> aRunCount(65536);
    for (uint64_t uFirst = 0, iRun = 0; uFirst < uKeyCount; uFirst += uRunLength, ++iRun)
    {
        // Sorted by counting: the set-up should not outlast the pass.
        std::fill(aRunCount.begin(), aRunCount.end(), 0);
        const uint64_t uLength = std::min(uRunLength, uKeyCount - uFirst);
        for (uint64_t i = 0; i < uLength; ++i)
            ++aRunCount[uint16_t(stream.next())];
        aKey.clear();
        for (int32_t iKey = INT16_MIN; iKey <= INT16_MAX; ++iKey)
        {
            aKey.insert(aKey.end(), aRunCount[uint16_t(iKey)], int16_t(iKey));
            aCount[uint16_t(iKey)] += aRunCount[uint16_t(iKey)];
        }
        std::ofstream& file = aFile[iRun % FILE_COUNT];
        file.write(reinterpret_cast<const char*>(aKey.data()), std::streamsize(aKey.size() * 2));
        if (!file)
            fail("cannot write the runs");
    }
    return aCount;
}

bool isSortedResult(const std::string& sName, uint64_t uKeyCount, const std::vector<uint64_t>& aExpected)
{
    std::ifstream file(sName, std::ios::binary);
    std::vector<uint64_t> aCount(65536, 0);
    std::vector<int16_t> aBlock(1 << 20);
    int16_t previous = INT16_MIN;
    uint64_t uSeen = 0;
    while (file.read(reinterpret_cast<char*>(aBlock.data()), std::streamsize(aBlock.size() * 2)) || file.gcount() > 0)
    {
        const size_t uRead = size_t(file.gcount()) / 2;
        for (size_t i = 0; i < uRead; ++i)
        {
            if (aBlock[i] < previous)
                return false;
            previous = aBlock[i];
            ++aCount[uint16_t(aBlock[i])];
        }
        uSeen += uRead;
    }
    return uSeen == uKeyCount && aCount == aExpected;
}

// One pass through the sorter's own entry.
Timing timePass(uint32_t uKeyCount, uint64_t uRunLength, uint32_t uMemorySize)
{
    std::vector<std::fstream> aFile;
    for (unsigned i = 0; i < FILE_COUNT; ++i)
        aFile.emplace_back(fileName(i), std::ios::binary | std::ios::in | std::ios::out);
    std::fstream output("merged.bin", std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    std::vector<std::fstream*> aInput;
    for (std::fstream& file : aFile)
    {
        if (!file)
            fail("cannot open the runs");
        aInput.push_back(&file);
    }
    BalancedMerge_Multipath sorter;
    Timing timing;
    sorter.FinalMerge(aInput, output, uKeyCount, uMemorySize, 8192, uRunLength);
    timing.stop();
    return timing;
}

// The same bytes moved with no merge: each file read in blocks of the
// pass's read buffer, the output written in blocks of its write buffer.
Timing timeCopy(uint32_t uMemorySize)
{
    const size_t uReadKeys = BalancedMerge_Multipath::FinalReadBufferSize(uMemorySize);
    const size_t uWriteKeys = BalancedMerge_Multipath::FinalWriteBufferSize(uMemorySize);
    std::vector<int16_t> aBlock(std::max(uReadKeys, uWriteKeys));
    Timing timing;
    std::ofstream output("copied.bin", std::ios::binary | std::ios::trunc);
    for (unsigned i = 0; i < FILE_COUNT; ++i)
    {
        std::ifstream input(fileName(i), std::ios::binary);
        while (input.read(reinterpret_cast<char*>(aBlock.data()), std::streamsize(uReadKeys * 2)) || input.gcount() > 0)
        {
            const size_t uRead = size_t(input.gcount()) / 2;
            for (size_t uFirst = 0; uFirst < uRead; uFirst += uWriteKeys)
                output.write(reinterpret_cast<const char*>(aBlock.data() + uFirst),
                             std::streamsize(std::min(uWriteKeys, uRead - uFirst) * 2));
        }
    }
    output.flush();
    if (!output)
        fail("cannot write copied.bin");
    timing.stop();
    return timing;
}

double median(std::vector<double> aValue)
{
    std::sort(aValue.begin(), aValue.end());
    return aValue[aValue.size() / 2];
}

// Prints the medians in nanoseconds per key; returns the wall seconds.
double report(const char* sName, const std::vector<Timing>& aTiming, double perKey, const char* sNote)
{
    std::vector<double> aWall, aUser, aSystem;
    for (const Timing& timing : aTiming)
    {
        aWall.push_back(timing.wall);
        aUser.push_back(timing.user);
        aSystem.push_back(timing.system);
    }
    const double wall = median(aWall);
    std::printf("%-10s %7.3f s %6.2f ns/key, processor user %5.2f + system %5.2f ns/key  %s\n", sName, wall,
                perKey * wall, perKey * median(aUser), perKey * median(aSystem), sNote);
    return wall;
}

uint64_t argument(int argc, char** argv, int i, uint64_t uDefault)
{
    if (argc <= i)
        return uDefault;
    char* sEnd = nullptr;
    const unsigned long long uValue = std::strtoull(argv[i], &sEnd, 10);
    if (*argv[i] == '\0' || *sEnd != '\0' || uValue == 0)
        fail(std::string("bad argument ") + argv[i] + " (see the comment at the top of merge_pass.cpp)");
    return uValue;
}
}

int main(int argc, char** argv)
{
    const uint64_t uKeyCount = argument(argc, argv, 1, 100000000);
    const uint64_t uRuns = argument(argc, argv, 2, 3);
    const uint64_t uMemorySize = argument(argc, argv, 3, 100000000);
    const uint64_t uRepeat = argument(argc, argv, 4, 3);
    if (uKeyCount > UINT32_MAX || uMemorySize > UINT32_MAX || uRuns > uKeyCount || uRuns > FILE_COUNT)
        fail("KEYS and MEMORY must fit 32 bits, RUNS at most 3 and at most KEYS: the last pass takes one run a file");
    const uint64_t uRunLength = (uKeyCount + uRuns - 1) / uRuns;

    char sFolder[] = "/tmp/sortbench-merge-pass.XXXXXX";
    if (mkdtemp(sFolder) == nullptr || chdir(sFolder) != 0)
        fail("cannot make a work folder");
    // No window: the pump points cost their countdown only.
    EventPump::setEnabled(false);

    const std::vector<uint64_t> aExpected = writeRuns(uKeyCount, uRunLength);
    std::vector<Timing> aPass;
    std::vector<Timing> aCopy;
    bool isCorrect = true;
    for (uint64_t i = 0; i < uRepeat; ++i)
    {
        aCopy.push_back(timeCopy(uint32_t(uMemorySize)));
        aPass.push_back(timePass(uint32_t(uKeyCount), uRunLength, uint32_t(uMemorySize)));
        isCorrect = isCorrect && isSortedResult("merged.bin", uKeyCount, aExpected);
    }
    std::printf("keys %llu in %llu runs, memory %llu bytes, median of %llu\n",
                static_cast<unsigned long long>(uKeyCount), static_cast<unsigned long long>(uRuns),
                static_cast<unsigned long long>(uMemorySize), static_cast<unsigned long long>(uRepeat));
    const double perKey = 1e9 / double(uKeyCount);
    const double pass = report("merge pass", aPass, perKey, isCorrect ? "verified" : "WRONG RESULT");
    const double copy = report("block copy", aCopy, perKey, "(the I/O alone)");
    std::printf("pass / copy = %.2f\n", pass / copy);

    for (const char* sName : {"run0.bin", "run1.bin", "run2.bin", "merged.bin", "copied.bin"})
        std::remove(sName);
    if (chdir("/") == 0)
        rmdir(sFolder);
    return isCorrect ? 0 : 1;
}
