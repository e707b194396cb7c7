// The replacement-selection heap step alone, by layout: H places (default
// 24 995 904, the heap of a 100 MB budget), then STEPS steps of random keys
// (default 25 M), each new key marked when it is below the key just output,
// a run ending when every key is marked. Prints the nanoseconds per step of
// each layout and checks that all layouts output the same keys (a checksum
// of the output sequence) and the same run count. merge-runs times the
// merge pass's heap as a merge pass steps it instead: its keys come from two
// sorted runs, each new key from the file of the key just output, so every
// step follows the one before it down the same path.
//
//   sortbench-heap-step [PLACES [STEPS [container|run|merge|merge-runs]]]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/referenceheap.h"
#include "keys/keycontainer.h"
#include "sorters/mergeheap.h"
#include "sorters/steppedheap.h"

namespace
{
struct Result
{
    double nsPerStep = 0;
    uint64_t uChecksum = 0;
    uint64_t uRuns = 1;
};

// A fixed stream of keys: the same for every layout.
struct KeyStream
{
    uint64_t uState = 1;
    int16_t next()
    {
        uState = uState * 6364136223846793005ull + 1442695040888963407ull;
        return int16_t(uState >> 48);
    }
};

void mix(Result& result, int16_t key)
{
    result.uChecksum = (result.uChecksum ^ uint16_t(key)) * 1099511628211ull;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The merge pass's layout: KeyContainers, four children per node, the
// level after next fetched ahead.
Result containerHeap(size_t uPlaces, size_t uSteps)
{
    KeyStream stream;
    std::vector<KeyContainer> heap;
    heap.reserve(uPlaces);
    for (size_t i = 0; i < uPlaces; ++i)
        heap.push_back(KeyContainer(stream.next(), false));
    ReplacementSelection::makeHeap(heap, false);
    Result result;
    size_t uMarked = 0;
    const auto start = std::chrono::steady_clock::now();
    for (size_t uStep = 0; uStep < uSteps; ++uStep)
    {
        const int16_t output = heap.front().key.getKey();
        mix(result, output);
        const int16_t key = stream.next();
        const bool isMarked = key < output;
        ReplacementSelection::replaceFront(heap, KeyContainer(key, isMarked));
        if (isMarked && ++uMarked == uPlaces)
        {
            ReplacementSelection::clearMarks(heap, false);
            uMarked = 0;
            ++result.uRuns;
        }
    }
    result.nsPerStep = secondsSince(start) * 1e9 / double(uSteps);
    return result;
}

// Run generation's heap keeps no files; the merge pass's takes each key's.
void append(ReplacementSelection::RunHeap& heap, int16_t key, uint8_t /*iFile*/)
{
    heap.append(key);
}
void append(ReplacementSelection::MergeHeap& heap, int16_t key, uint8_t iFile)
{
    heap.append(key, iFile);
}
Key replaceFront(ReplacementSelection::RunHeap& heap, int16_t key, uint8_t /*iFile*/)
{
    return heap.replaceFront(key);
}
Key replaceFront(ReplacementSelection::MergeHeap& heap, int16_t key, uint8_t iFile)
{
    return heap.replaceFront(key, iFile);
}

// The stepped heaps: 16-bit keys ordered by rotation (run generation), or
// the same with each key's work file counted beside them (a merge pass;
// the keys come from three files in turn), steps in flight.
template <typename Heap>
Result steppedHeap(size_t uPlaces, size_t uSteps)
{
    KeyStream stream;
    Heap heap(uPlaces);
    for (size_t i = 0; i < uPlaces; ++i)
        append(heap, stream.next(), uint8_t(i % 3));
    heap.build(false);
    Result result;
    size_t uMarked = 0;
    const auto start = std::chrono::steady_clock::now();
    for (size_t uStep = 0; uStep < uSteps; ++uStep)
    {
        const int16_t key = stream.next();
        const int16_t output = replaceFront(heap, key, uint8_t(uStep % 3)).getKey();
        mix(result, output);
        if (key < output && ++uMarked == uPlaces)
        {
            uMarked = 0;
            ++result.uRuns;
        }
    }
    heap.settle();
    result.nsPerStep = secondsSince(start) * 1e9 / double(uSteps);
    return result;
}

// A merge pass's heap over two sorted runs of random keys, long enough for
// every step: filled from both in turn, then stepped as a pass steps it.
Result mergeRuns(size_t uPlaces, size_t uSteps)
{
    KeyStream stream;
    std::vector<int16_t> aRun[2];
    for (std::vector<int16_t>& aKey : aRun)
    {
        // Counted, then laid out in order: a sorted run without a sort.
        std::vector<uint32_t> aCount(size_t(1) << 16, 0);
        const size_t uLength = uPlaces / 2 + uSteps + 1;
        for (size_t i = 0; i < uLength; ++i)
            ++aCount[uint16_t(stream.next())];
        aKey.reserve(uLength);
        for (size_t uBits = 0; uBits < aCount.size(); ++uBits)
            aKey.insert(aKey.end(), aCount[uBits], int16_t(uint16_t(uBits ^ 0x8000u)));
    }
    size_t aNext[2] = {0, 0};
    ReplacementSelection::MergeHeap heap(uPlaces);
    for (size_t i = 0; i < uPlaces; ++i)
        heap.append(aRun[i % 2][aNext[i % 2]++], uint8_t(i % 2));
    heap.build(false);
    Result result;
    uint8_t iFile = 0;
    const auto start = std::chrono::steady_clock::now();
    for (size_t uStep = 0; uStep < uSteps; ++uStep)
    {
        mix(result, heap.replaceFront(aRun[iFile][aNext[iFile]++], iFile).getKey());
        iFile = heap.lastOutputFile();
    }
    heap.settle();
    result.nsPerStep = secondsSince(start) * 1e9 / double(uSteps);
    return result;
}
}

int main(int argc, char** argv)
{
    const size_t uPlaces = argc > 1 ? size_t(std::strtoull(argv[1], nullptr, 10)) : 24995904;
    const size_t uSteps = argc > 2 ? size_t(std::strtoull(argv[2], nullptr, 10)) : 25000000;
    const char* sLayout = argc > 3 ? argv[3] : "";
    const bool isContainer = argc <= 3 || std::strcmp(sLayout, "container") == 0;
    const bool isRun = argc <= 3 || std::strcmp(sLayout, "run") == 0;
    const bool isMerge = argc <= 3 || std::strcmp(sLayout, "merge") == 0;
    const bool isMergeRuns = argc > 3 && std::strcmp(sLayout, "merge-runs") == 0;
    if (uPlaces < 1 || uSteps < 1 || (!isContainer && !isRun && !isMerge && !isMergeRuns))
    {
        std::fputs("usage: sortbench-heap-step [PLACES [STEPS [container|run|merge|merge-runs]]]\n", stderr);
        return 2;
    }
    if (isMergeRuns)
    {
        const Result runs = mergeRuns(uPlaces, uSteps);
        std::printf("16-bit key by rotation, files counted beside, keys from two sorted runs: %.1f ns per step\n",
                    runs.nsPerStep);
        return 0;
    }
    Result container;
    Result run;
    Result merge;
    if (isContainer)
    {
        container = containerHeap(uPlaces, uSteps);
        std::printf("KeyContainer, 4 children, prefetch two levels ahead: %.1f ns per step, %llu runs\n",
                    container.nsPerStep, static_cast<unsigned long long>(container.uRuns));
    }
    if (isRun)
    {
        run = steppedHeap<ReplacementSelection::RunHeap>(uPlaces, uSteps);
        std::printf("16-bit key by rotation, %zu children, steps in rings: %.1f ns per step, %llu runs\n",
                    ReplacementSelection::RunHeap::ARITY, run.nsPerStep, static_cast<unsigned long long>(run.uRuns));
    }
    if (isMerge)
    {
        merge = steppedHeap<ReplacementSelection::MergeHeap>(uPlaces, uSteps);
        std::printf("16-bit key by rotation, files counted beside: %.1f ns per step, %llu runs\n", merge.nsPerStep,
                    static_cast<unsigned long long>(merge.uRuns));
    }
    if (!isContainer || !isRun || !isMerge)
        return 0;
    const bool isSame = run.uChecksum == container.uChecksum && run.uRuns == container.uRuns &&
                        merge.uChecksum == container.uChecksum && merge.uRuns == container.uRuns;
    std::printf("same output and runs: %s\n", isSame ? "yes" : "NO");
    return isSame ? 0 : 1;
}
