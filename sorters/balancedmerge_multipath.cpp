#include "sorters/balancedmerge_multipath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

#include "keys/keyblock.h"
#include "runtime/eventpump.h"
#include "runtime/hugepages.h"
#include "runtime/parallelsort.h"
#include "runtime/positionedio.h"
#include "runtime/rangemerge.h"
#include "runtime/runledger.h"
#include "runtime/sortcounters.h"
#include "runtime/sortfailure.h"
#include "runtime/sortprogress.h"
#include "runtime/streamdescriptor.h"
#include "runtime/workfileset.h"
#include "sorters/mergeinput.h"
#include "sorters/mergepool.h"

BalancedMerge_Multipath::BalancedMerge_Multipath() {}

uint32_t BalancedMerge_Multipath::ChunkSize(uint32_t uMemorySize)
{
    return std::max<uint32_t>(uMemorySize / 2, 1);
}

namespace
{
// The chunk order, CompareKeys, as a constant the sort can inline.
typedef ParallelSort::FunctionOrder<Key, CompareKeys> KeyOrder;

// The keys the merge buffers share: (budget - 3) / 2, without wrap-around.
uint32_t mergeBufferKeys(uint32_t uMemorySize)
{
    return uMemorySize > 3 ? (uMemorySize - 3) / 2 : 0;
}
}

// Six buffers share b = (budget - 3) / 2 keys in an ordinary pass, split
// six ways once there is enough to split; never less than one key.
uint32_t BalancedMerge_Multipath::MergeBufferSize(uint32_t uMemorySize)
{
    const uint32_t uKeys = mergeBufferKeys(uMemorySize);
    return std::max<uint32_t>(uKeys > 5 ? uKeys / 6 : uKeys, 1);
}

// The last pass has four buffers: each reader takes a quarter of b once b
// is above 3 (all of it below), the writer a quarter; at least one key.
uint32_t BalancedMerge_Multipath::FinalReadBufferSize(uint32_t uMemorySize)
{
    const uint32_t uKeys = mergeBufferKeys(uMemorySize);
    return std::max<uint32_t>(uKeys > 3 ? uKeys / 4 : uKeys, 1);
}

uint32_t BalancedMerge_Multipath::FinalWriteBufferSize(uint32_t uMemorySize)
{
    return std::max<uint32_t>(mergeBufferKeys(uMemorySize) / 4, 1);
}

// The number of passes P: the smallest P >= 1 with S * 3^P >= N, so that
// the final pass finds at most one run on each input file. Counted in
// integers; a floating-point logarithm can land on the wrong side of a power.
uint32_t BalancedMerge_Multipath::PassCount(uint32_t uKeyQuantity, uint32_t uChunkSize)
{
    uint32_t uPasses = 1;
    for (uint64_t uRunLimit = uint64_t(uChunkSize) * TAPE_QUANTITY; uRunLimit < uKeyQuantity;
         uRunLimit *= TAPE_QUANTITY)
        ++uPasses;
    return uPasses;
}

void BalancedMerge_Multipath::Sort(const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize,
                                   uint32_t uBufferSize)
{
    MergeInput input(sFileName, uKeyQuantity, 2 * TAPE_QUANTITY);
    uKeyQuantity = input.keyCount();
    WorkFileSet workFiles(2 * TAPE_QUANTITY);
    std::fstream& inputFile = input.stream();
    std::vector<std::fstream*> aTmpFile0 = workFiles.streams(0, TAPE_QUANTITY);
    std::vector<std::fstream*> aTmpFile1 = workFiles.streams(TAPE_QUANTITY, TAPE_QUANTITY);

    // Every stage reads and writes every key once.
    const uint32_t uChunkSize = ChunkSize(uMemorySize);
    RunLedger::beginSort(uChunkSize);
    const uint32_t uMergePasses = uKeyQuantity <= uChunkSize ? 0 : PassCount(uKeyQuantity, uChunkSize);
    SortProgress::setSortTotal(2 * uint64_t(uKeyQuantity) * (1 + uMergePasses));
    SortProgress::beginStage(SortProgress::Stage::RunGeneration, 0, 0, 2 * uint64_t(uKeyQuantity));
    EventPump::pumpEventsNow();
    Divide(inputFile, aTmpFile0, uKeyQuantity, uMemorySize);

    if (uKeyQuantity <= uChunkSize)
    {
        // One run: it lies whole on tmpfile0.bin, which becomes the output.
        input.publish(workFiles, 0);
        return;
    }
    const uint32_t iMergeNumber = PassCount(uKeyQuantity, uChunkSize) - 1;
    std::vector<std::fstream*>* aInputSet = &aTmpFile0;
    std::vector<std::fstream*>* aOutputSet = &aTmpFile1;
    unsigned iOutputSetFirst = TAPE_QUANTITY;
    uint64_t uRunLimit = uChunkSize;
    for (uint32_t i = 0;; ++i, uRunLimit *= TAPE_QUANTITY)
    {
        EventPump::pumpEventsNow();
        // A receiving file may still hold an older pass's keys beyond what
        // this pass writes; the next pass must not read them.
        for (unsigned f = 0; f < TAPE_QUANTITY; ++f)
            workFiles.truncate(iOutputSetFirst + f);
        SortStatistics::addPass();
        SortProgress::beginStage(SortProgress::Stage::MergePass, i + 1, uMergePasses, 2 * uint64_t(uKeyQuantity));
        if (i == iMergeNumber)
        {
            // The last pass writes into the idle set's first file, which
            // takes the output's name only once it is complete.
            FinalMerge(*aInputSet, *(*aOutputSet)[0], uKeyQuantity, uMemorySize, uBufferSize, uRunLimit);
            // The last pass makes one run of every key, on one file.
            RunLedger::FileRuns result;
            result.iFile = iOutputSetFirst;
            result.addRun(uKeyQuantity);
            RunLedger::addStage(SortProgress::Stage::MergePass, i + 1, {result});
            input.publish(workFiles, iOutputSetFirst);
            return;
        }
        std::vector<RunLedger::FileRuns> aRuns =
            Merge(*aInputSet, *aOutputSet, uKeyQuantity, uMemorySize, uBufferSize, uRunLimit);
        for (unsigned f = 0; f < TAPE_QUANTITY; ++f)
            aRuns[f].iFile = iOutputSetFirst + f;
        RunLedger::addStage(SortProgress::Stage::MergePass, i + 1, aRuns);
        std::swap(aInputSet, aOutputSet);
        iOutputSetFirst = TAPE_QUANTITY - iOutputSetFirst;
    }
}

// Cuts the input into chunks of S keys, sorts each in memory and deals them
// out over the files in turn; leaves every file flushed and rewound.
void BalancedMerge_Multipath::Divide(std::fstream& inputFile, std::vector<std::fstream*>& aTmpFile,
                                     uint32_t uKeyQuantity, uint32_t uMemorySize)
{
    const uint32_t uChunkSize = ChunkSize(uMemorySize);
    std::vector<Key> aKey;
    uint8_t i = 0;
    uint64_t uRuns = 0;
    std::vector<RunLedger::FileRuns> aFileRuns(TAPE_QUANTITY);
    for (unsigned f = 0; f < TAPE_QUANTITY; ++f)
        aFileRuns[f].iFile = f;
    for (;;)
    {
        const bool isLastChunk = uKeyQuantity <= uChunkSize;
        if (i == TAPE_QUANTITY)
            i = 0;
        FiletoVector(aKey, inputFile, isLastChunk ? uKeyQuantity : uChunkSize);
        EventPump::pumpEventsNow();
        // The chunk is sorted piece by piece, and each piece written as soon
        // as it and those before it are sorted.
        std::fstream& tmpFile = *aTmpFile[i];
        ParallelSort::sortInPieces(aKey, KeyOrder(),
                                   [&](const Key* pFirst, const Key* pLast) { VectortoFile(pFirst, pLast, tmpFile); });
        WorkFileSet::flushChecked(tmpFile, "a work file");
        EventPump::pumpEventsNow();
        if (!aKey.empty())
        {
            ++uRuns;
            aFileRuns[i].addRun(aKey.size());
        }
        // The last chunk, or an input that ran out early: nothing more to cut.
        if (isLastChunk || aKey.empty())
            break;
        uKeyQuantity -= uint32_t(aKey.size());
        aKey.clear();
        ++i;
    }
    SortStatistics::setInitialRuns(uRuns);
    RunLedger::addStage(SortProgress::Stage::RunGeneration, 0, aFileRuns);
    for (std::fstream* file : aTmpFile)
        WorkFileSet::rewind(*file);
}

namespace
{
// Appends up to uWanted keys from the stream's position to aKey on the
// workers, a block each, with positioned reads: the chunk's pages are
// first touched, and so made, on many threads at once, where one thread
// spent more time making them than reading. Stops, as a read through the
// stream does, at the end of the file (a partial key dropped); leaves the
// stream after the keys read and counts them in IoCount, block by block in
// file order. False, with nothing read, where the stream must read: one
// worker, one block, or a stream without a descriptor.
bool readInParallel(std::vector<Key>& aKey, std::fstream& inputFile, size_t uWanted)
{
    const size_t BLOCK_KEYS = IoCount::MAX_BLOCK_KEYS;
    if (ParallelSort::workerCount() <= 1 || uWanted <= BLOCK_KEYS)
        return false;
    const int iDescriptor = StreamDescriptor::of(inputFile);
    const std::streamoff iAt = iDescriptor < 0 ? -1 : std::streamoff(inputFile.tellg());
    if (iAt < 0)
        return false;
    const size_t uOldSize = aKey.size();
    // Key() leaves the value as it is: sizing the vector touches no page.
    aKey.resize(uOldSize + uWanted);
    Key* const pKey = aKey.data() + uOldSize;
    size_t uRead = 0;
    const size_t uBlocks = (uWanted + BLOCK_KEYS - 1) / BLOCK_KEYS;
    std::vector<ssize_t> aBytes(uBlocks, 0);
    std::vector<int> aError(uBlocks, 0);
    std::atomic<bool> isAbandoned(false);
    bool isAtEnd = false;
    ParallelSort::detail::runTasks(
        uBlocks,
        [&](size_t b) {
            const size_t uFirst = b * BLOCK_KEYS;
            const size_t uKeys = std::min(BLOCK_KEYS, uWanted - uFirst);
            errno = 0;
            aBytes[b] = PositionedIo::readAt(iDescriptor, pKey + uFirst, uKeys * sizeof(Key),
                                             off_t(iAt) + off_t(uFirst * sizeof(Key)));
            if (aBytes[b] < 0)
                aError[b] = errno;
        },
        [&](size_t b) {
            // Past the end of the file nothing counts, not even a failure,
            // as for a read through the stream.
            if (isAtEnd)
                return;
            if (aBytes[b] < 0)
                throwSystemError(aError[b], "cannot read the input");
            const size_t uKeys = size_t(aBytes[b]) / sizeof(Key);
            uRead += uKeys;
            IoCount::addRead(uKeys);
            isAtEnd = uKeys < std::min(BLOCK_KEYS, uWanted - b * BLOCK_KEYS);
        },
        isAbandoned, "cannot start a worker thread of the chunk read");
    aKey.resize(uOldSize + uRead);
    errno = 0;
    inputFile.seekg(iAt + std::streamoff(uRead * sizeof(Key)));
    if (inputFile.fail())
        throwStreamFailure(inputFile, "cannot read the input");
    return true;
}
}

// Appends up to readSize keys; stops early when the stream ends. Read in
// blocks, with a pump between them, so that a large chunk does not freeze
// the window.
void BalancedMerge_Multipath::FiletoVector(std::vector<Key>& aKey, std::fstream& inputFile, uint32_t readSize)
{
    const size_t uOldSize = aKey.size();
    aKey.reserve(uOldSize + readSize);
    HugePages::advise(aKey.data() + uOldSize, readSize * sizeof(Key));
    if (readInParallel(aKey, inputFile, readSize))
        return;
    // On one thread the chunk grows block by block: making (and faulting
    // in) hundreds of megabytes of keys at once would stall the window.
    size_t uRead = 0;
    while (uRead < readSize)
    {
        const size_t uWanted = std::min<size_t>(IoCount::MAX_BLOCK_KEYS, readSize - uRead);
        aKey.resize(uOldSize + uRead + uWanted);
        // Key is a plain 2-byte value: a vector of them is a block of keys.
        errno = 0;
        const size_t uKeysRead =
            readKeyBlock(inputFile, reinterpret_cast<key_type*>(aKey.data() + uOldSize + uRead), uWanted);
        if (inputFile.bad())
            throwStreamFailure(inputFile, "cannot read the input");
        uRead += uKeysRead;
        IoCount::addRead(uKeysRead);
        if (uKeysRead < uWanted)
            break;
        EventPump::pumpEventsNow();
    }
    aKey.resize(uOldSize + uRead);
}

// Writes a sorted piece of the chunk, in order, straight from the chunk to
// the stream, in blocks that the stream passes on without a copy; the
// block observer pumps between them.
void BalancedMerge_Multipath::VectortoFile(const Key* pFirst, const Key* pLast, std::fstream& tmpFile)
{
    // Key is a plain 2-byte value: a stretch of them is a block of keys.
    const key_type* pKey = reinterpret_cast<const key_type*>(pFirst);
    for (size_t uLeft = size_t(pLast - pFirst); uLeft != 0;)
    {
        const size_t uBlock = std::min<size_t>(IoCount::MAX_BLOCK_KEYS, uLeft);
        errno = 0;
        tmpFile.write(reinterpret_cast<const char*>(pKey), std::streamsize(uBlock * sizeof(key_type)));
        if (tmpFile.fail())
            throwStreamFailure(tmpFile, "cannot write a work file");
        IoCount::addWritten(uBlock);
        pKey += uBlock;
        uLeft -= uBlock;
    }
}

// Tops the pool up towards three entries, visiting the files in turn while
// any of them still yields keys of its current run.
bool BalancedMerge_Multipath::FillKeyMap(MergePool& keyMap, std::vector<Buffer>& aReadBuffer, uint64_t* aRunLeft)
{
    bool couldRead = false;
    uint8_t iFile = 0;
    const size_t initialSize = keyMap.size();
    Key key;
    while (keyMap.size() <= 2)
    {
        if (aRunLeft[iFile] != 0 && aReadBuffer[iFile].read(key))
        {
            keyMap.emplace(key, iFile);
            --aRunLeft[iFile];
            couldRead = true;
        }
        if (++iFile == TAPE_QUANTITY)
        {
            if (!couldRead)
                break;
            couldRead = false;
            iFile = 0;
        }
        EventPump::pumpEvents();
    }
    return keyMap.size() > initialSize;
}

namespace
{
// The keys of one input that the merge may take in place, with no refill
// and within the run: they lie in the buffer's queue from pNext on, the next
// one already made a pool entry, so that the step from one key to the next
// waits for no load from the queue.
struct InputWindow
{
    const key_type* pStart;  // where the window was opened
    const key_type* pNext;
    uint64_t uAvailable;
    uint32_t uNextEntry;
};
}

void BalancedMerge_Multipath::MergeGroups(std::vector<Buffer>& aReadBuffer, std::vector<BlockWriter*>& aWriteBuffer,
                                          uint32_t uKeyQuantity, uint64_t uRunLimit, bool isPumpingOnSearch,
                                          RunLedger::FileRuns* aRuns)
{
    static_assert(TAPE_QUANTITY == MergePool::SLOTS, "the pool holds the next key of each input file");
    MergePool keyMap;
    // Counted down rather than up against the limit: one test of a local per
    // key, not a load of the limit and a compare.
    uint64_t aRunLeft[TAPE_QUANTITY];
    InputWindow aWindow[TAPE_QUANTITY];
    size_t iOutputFile = 0;
    uint32_t uKeysLeft = uKeyQuantity;
    Key auxKey;

    const auto openWindows = [&] {
        for (uint8_t f = 0; f < TAPE_QUANTITY; ++f)
        {
            InputWindow& window = aWindow[f];
            window.pStart = aReadBuffer[f].readAhead();
            window.pNext = window.pStart;
            window.uAvailable = std::min<uint64_t>(aRunLeft[f], aReadBuffer[f].readAheadCount());
            window.uNextEntry = window.uAvailable != 0 ? MergePool::entry(*window.pNext, f) : 0;
        }
    };
    // The keys taken in place become reads of their buffers and of their
    // runs: done before anything reads through a buffer.
    const auto closeWindows = [&] {
        for (uint8_t f = 0; f < TAPE_QUANTITY; ++f)
        {
            const size_t uTaken = size_t(aWindow[f].pNext - aWindow[f].pStart);
            aReadBuffer[f].skipRead(uTaken);
            aRunLeft[f] -= uTaken;
            aWindow[f].pStart = aWindow[f].pNext;
            aWindow[f].uAvailable = 0;
        }
    };

    while (uKeysLeft != 0)
    {
        EventPump::pumpEventsNow();
        std::fill(aRunLeft, aRunLeft + TAPE_QUANTITY, uRunLimit);
        FillKeyMap(keyMap, aReadBuffer, aRunLeft);
        if (keyMap.empty())
            break;  // the inputs ran out before uKeyQuantity keys: never spin
        BlockWriter& writeBuffer = *aWriteBuffer[iOutputFile];
        const uint32_t uGroupStart = uKeysLeft;
        openWindows();
        while (!keyMap.empty())
        {
            const uint32_t uEntry = keyMap.takeFirstEntry();
            const uint8_t iInputFile = MergePool::fileOf(uEntry);
            writeBuffer.write(MergePool::keyOf(uEntry));
            if (--uKeysLeft == 0)
                break;
            EventPump::pumpEvents();
            InputWindow& window = aWindow[iInputFile];
            if (window.uAvailable != 0)
            {
                // The read of the next key of that file, in place.
                keyMap.emplaceEntry(window.uNextEntry);
                ++window.pNext;
                if (--window.uAvailable != 0)
                    window.uNextEntry = MergePool::entry(*window.pNext, iInputFile);
                continue;
            }
            // A refill, the end of a run or of a file: through the buffers.
            closeWindows();
            if (aRunLeft[iInputFile] != 0)
            {
                if (aReadBuffer[iInputFile].read(auxKey))
                {
                    keyMap.emplace(auxKey, iInputFile);
                    --aRunLeft[iInputFile];
                }
            }
            else
            {
                // That file's run is used up: draw on the first file whose
                // run is not, so that the pool keeps up to three keys.
                for (uint8_t f = 0; f < TAPE_QUANTITY && keyMap.size() <= 2; ++f)
                {
                    if (aRunLeft[f] != 0)
                    {
                        if (aReadBuffer[f].read(auxKey))
                        {
                            keyMap.emplace(auxKey, f);
                            --aRunLeft[f];
                        }
                        break;
                    }
                    if (isPumpingOnSearch)
                        EventPump::pumpEvents();
                }
            }
            openWindows();
        }
        closeWindows();
        if (aRuns != nullptr)
            aRuns[iOutputFile].addRun(uGroupStart - uKeysLeft);
        iOutputFile = (iOutputFile + 1) % aWriteBuffer.size();
    }
}

std::vector<RunLedger::FileRuns> BalancedMerge_Multipath::Merge(std::vector<std::fstream*>& aInputFile,
                                                                std::vector<std::fstream*>& aOutputFile,
                                                                uint32_t uKeyQuantity, uint32_t uMemorySize,
                                                                uint32_t /*uBufferSize*/, uint64_t uRunLimit)
{
    const uint32_t uCapacity = MergeBufferSize(uMemorySize);

    std::vector<Buffer> aReadBuffer;
    std::vector<std::unique_ptr<BlockWriter> > aWriteBuffer;
    std::vector<BlockWriter*> aWriteTarget;
    aReadBuffer.reserve(TAPE_QUANTITY);
    for (unsigned i = 0; i < TAPE_QUANTITY; ++i)
    {
        aReadBuffer.emplace_back(aInputFile[i], uCapacity);
        aWriteBuffer.emplace_back(new BlockWriter(aOutputFile[i], uCapacity));
        aWriteTarget.push_back(aWriteBuffer.back().get());
    }

    std::vector<RunLedger::FileRuns> aRuns(TAPE_QUANTITY);
    if (!MergeGroupsInParallel(aInputFile, aOutputFile, uKeyQuantity, uRunLimit,
                               2 * uint64_t(uCapacity) * 2 * TAPE_QUANTITY, aRuns.data()))
        MergeGroups(aReadBuffer, aWriteTarget, uKeyQuantity, uRunLimit, true, aRuns.data());

    for (unsigned i = 0; i < TAPE_QUANTITY; ++i)
    {
        WorkFileSet::rewind(*aInputFile[i]);
        aWriteBuffer[i]->flush();
        WorkFileSet::rewind(*aOutputFile[i]);
    }
    return aRuns;
}

void BalancedMerge_Multipath::FinalMerge(std::vector<std::fstream*>& aInputFile, std::fstream& outputFile,
                                         uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t /*uBufferSize*/,
                                         uint64_t uRunLimit)
{
    const uint32_t uWriteCapacity = FinalWriteBufferSize(uMemorySize);
    const uint32_t uReadCapacity = FinalReadBufferSize(uMemorySize);

    std::vector<Buffer> aReadBuffer;
    aReadBuffer.reserve(TAPE_QUANTITY);
    for (unsigned i = 0; i < TAPE_QUANTITY; ++i)
        aReadBuffer.emplace_back(aInputFile[i], uReadCapacity);
    BlockWriter writeBuffer(&outputFile, uWriteCapacity);
    std::vector<BlockWriter*> aWriteTarget(1, &writeBuffer);

    std::vector<std::fstream*> aOutputFile(1, &outputFile);
    if (!MergeGroupsInParallel(aInputFile, aOutputFile, uKeyQuantity, uRunLimit,
                               2 * (uint64_t(uReadCapacity) * TAPE_QUANTITY + uWriteCapacity), nullptr))
        MergeGroups(aReadBuffer, aWriteTarget, uKeyQuantity, uRunLimit, false, nullptr);
    writeBuffer.flush();
}

// The same groups as MergeGroups, each run read where the group loop would
// read it (run g of each input file at g run limits from its position) and
// each output run written where it would land: after the earlier runs of
// its output file.
bool BalancedMerge_Multipath::MergeGroupsInParallel(std::vector<std::fstream*>& aInputFile,
                                                    std::vector<std::fstream*>& aOutputFile, uint32_t uKeyQuantity,
                                                    uint64_t uRunLimit, uint64_t uBufferBytes,
                                                    RunLedger::FileRuns* aRuns)
{
    if (ParallelSort::workerCount() <= 1)
        return false;
    int aInputDescriptor[TAPE_QUANTITY];
    uint64_t aInputFirst[TAPE_QUANTITY];
    uint64_t aInputKeys[TAPE_QUANTITY];
    uint64_t uTotal = 0;
    for (unsigned f = 0; f < TAPE_QUANTITY; ++f)
    {
        WorkFileSet::StreamPlace place;
        if (!WorkFileSet::placeOf(*aInputFile[f], true, place))
            return false;
        aInputDescriptor[f] = place.iDescriptor;
        aInputFirst[f] = place.uKey;
        aInputKeys[f] = place.uKeysAfter;
        uTotal += aInputKeys[f];
    }
    // Files that hold more or fewer keys than the pass takes: the group
    // loop knows where to stop.
    if (uTotal != uKeyQuantity)
        return false;
    std::vector<int> aOutputDescriptor;
    std::vector<uint64_t> aOutputNext;
    for (std::fstream* file : aOutputFile)
    {
        WorkFileSet::StreamPlace place;
        if (!WorkFileSet::placeOf(*file, false, place))
            return false;
        aOutputDescriptor.push_back(place.iDescriptor);
        aOutputNext.push_back(place.uKey);
    }

    // Groups are planned and merged a slice at a time, so that a pass of
    // millions of tiny runs does not hold a plan of all of them.
    const size_t GROUPS_AT_ONCE = size_t(1) << 16;
    std::vector<ParallelMerge::Group> aGroup;
    std::vector<uint64_t> aGroupKeys;
    uint64_t uGroupCount = 0;
    for (unsigned f = 0; f < TAPE_QUANTITY; ++f)
        uGroupCount = std::max(uGroupCount, (aInputKeys[f] + uRunLimit - 1) / uRunLimit);
    for (uint64_t g = 0; g < uGroupCount;)
    {
        // The pass began with a pump; the workers' wait pumps too.
        if (g != 0)
            EventPump::pumpEventsNow();
        const uint64_t iFirstGroup = g;
        aGroup.clear();
        aGroupKeys.clear();
        for (; g < uGroupCount && aGroup.size() < GROUPS_AT_ONCE; ++g)
        {
            ParallelMerge::Group group;
            group.uInputs = TAPE_QUANTITY;
            for (unsigned f = 0; f < TAPE_QUANTITY; ++f)
            {
                const uint64_t uStart = g * uRunLimit;
                group.aInput[f].iDescriptor = aInputDescriptor[f];
                group.aInput[f].uFirst = aInputFirst[f] + std::min(uStart, aInputKeys[f]);
                group.aInput[f].uCount = uStart < aInputKeys[f] ? std::min(uRunLimit, aInputKeys[f] - uStart) : 0;
            }
            const size_t iOutput = size_t(g % aOutputFile.size());
            group.iOutput = aOutputDescriptor[iOutput];
            group.uOutputFirst = aOutputNext[iOutput];
            aOutputNext[iOutput] += group.keys();
            aGroupKeys.push_back(group.keys());
            aGroup.push_back(group);
        }
        ParallelMerge::mergeGroups(aGroup, uBufferBytes);
        for (size_t i = 0; aRuns != nullptr && i < aGroupKeys.size(); ++i)
        {
            if (aGroupKeys[i] != 0)
                aRuns[(iFirstGroup + i) % aOutputFile.size()].addRun(aGroupKeys[i]);
        }
    }
    return true;
}
