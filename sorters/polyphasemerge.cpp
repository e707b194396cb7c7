// The merge phase.
//
// Run generation leaves a runs on tmpfile0 and b runs on tmpfile1, with
// a == b or a == b + 1, and tmpfile2 empty. A polyphase merge over three
// files ends in one run only from a Fibonacci distribution (F(k), F(k-1)),
// so the tables are first padded with dummy runs (entries of length 0, at
// the front) up to the smallest such pair with F(k) >= a and F(k-1) >= b.
// Each phase then merges run pairs from the two files that hold runs onto
// the empty one, until one input runs out; that file, truncated, receives
// the next phase. The counts stay Fibonacci, (F(k), F(k-1), 0) ->
// (F(k-2), 0, F(k-1)) -> ..., and reach a single run after k - 1 phases.
// A dummy merged with a real run copies it; two dummies make a dummy, and
// cost no I/O. Each input file keeps its read position between phases.
// The merge needs only three buffers of the run-generation size.
#include "sorters/polyphasemerge.h"

#include <algorithm>
#include <fcntl.h>

#include "buffers/buffer.h"
#include "keys/availablekeys.h"
#include "sorters/eventpump.h"
#include "sorters/filelock.h"
#include "sorters/replacementselection.h"
#include "sorters/sortfailure.h"
#include "sorters/sortstatistics.h"
#include "sorters/workfiles.h"
#include "sorters/workfileset.h"

PolyphaseMerge::PolyphaseMerge() : uMergeSteps(0) {}

uint32_t PolyphaseMerge::HeapPlaces(uint32_t uMemorySize, uint32_t uBufferSize)
{
    return ReplacementSelection::clampHeapPlaces((int64_t(uMemorySize) - int64_t(uBufferSize)) / 4);
}

uint32_t PolyphaseMerge::BufferSize(uint32_t uBufferSize)
{
    uint32_t uSize = uBufferSize;
    if (uSize > 2)
        uSize /= 2;
    if (uSize >= ACTIVE_TAPE_QUANTITY)
        uSize = uSize / ACTIVE_TAPE_QUANTITY + 1;
    return std::max<uint32_t>(uSize, 1);
}

uint32_t PolyphaseMerge::MergeStepCount() const
{
    return uMergeSteps;
}

void PolyphaseMerge::Sort(const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize)
{
    uMergeSteps = 0;
    // Emptying a work file, or renaming over the output, would destroy
    // such an input.
    if (WorkFiles::isSorterOwnedFile(sFileName, TAPE_QUANTITY))
        return;
    const uint32_t uExpectedKeys = availableKeys(sFileName, uKeyQuantity);

    const FileLock inputLock(sFileName, O_RDONLY, FileLock::Mode::Shared);
    WorkFileSet workFiles(TAPE_QUANTITY);
    std::fstream inputFile(sFileName, std::ios::in | std::ios::binary);
    if (!inputFile.is_open())
        throwSystemError(std::string("cannot open ") + sFileName);
    std::vector<std::fstream*> aTmpFile = workFiles.streams(0, TAPE_QUANTITY);
    std::vector<PartitionTable> aPartitionTable(TAPE_QUANTITY);

    uKeyQuantity = InitialRun(inputFile, aTmpFile, aPartitionTable, uExpectedKeys, uMemorySize, uBufferSize);
    SortStatistics::setInitialRuns(GetPartitionCount(aPartitionTable));
    if (GetPartitionCount(aPartitionTable) > 1)
        MergePhase(workFiles, aPartitionTable, uKeyQuantity, uMemorySize, uBufferSize);
    for (unsigned i = 0; i < TAPE_QUANTITY; ++i)
    {
        if (aPartitionTable[i].aPartitionSize.size() == 1)
        {
            workFiles.publish(i, uExpectedKeys);
            return;
        }
    }
    throwSystemError(EIO, "the merge did not end in one run");
}

uint32_t PolyphaseMerge::InitialRun(std::fstream& inputFile, std::vector<std::fstream*>& aOutputFile,
                                    std::vector<PartitionTable>& aOutputFile_PartitionTable, uint32_t uKeyQuantity,
                                    uint32_t uMemorySize, uint32_t uBufferSize)
{
    ReplacementSelection::RunSettings settings;
    settings.uHeapPlaces = HeapPlaces(uMemorySize, uBufferSize);
    settings.uBufferSize = BufferSize(uBufferSize);
    settings.uActiveFiles = ACTIVE_TAPE_QUANTITY;
    // A run generation that pumps nothing would freeze the window for as
    // long as it reads the input.
    settings.isPumping = true;
    return ReplacementSelection::InitialRun(inputFile, aOutputFile, aOutputFile_PartitionTable, uKeyQuantity,
                                            settings);
}

void PolyphaseMerge::MergePhase(WorkFileSet& workFiles, std::vector<PartitionTable>& aPartitionTable,
                                uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize)
{
    std::vector<std::fstream*> aTmpFile = workFiles.streams(0, TAPE_QUANTITY);
    // Pad to the smallest Fibonacci pair that covers both run counts.
    const size_t uRuns0 = aPartitionTable[0].aPartitionSize.size();
    const size_t uRuns1 = aPartitionTable[1].aPartitionSize.size();
    size_t uTarget0 = 1;
    size_t uTarget1 = 1;
    while (uTarget0 < uRuns0 || uTarget1 < uRuns1)
    {
        const size_t uNext = uTarget0 + uTarget1;
        uTarget1 = uTarget0;
        uTarget0 = uNext;
    }
    aPartitionTable[0].aPartitionSize.insert(aPartitionTable[0].aPartitionSize.begin(), uTarget0 - uRuns0, 0);
    aPartitionTable[1].aPartitionSize.insert(aPartitionTable[1].aPartitionSize.begin(), uTarget1 - uRuns1, 0);

    for (std::fstream* file : aTmpFile)
        WorkFileSet::rewind(*file);
    while (GetPartitionCount(aPartitionTable) > 1)
    {
        uint8_t iOutput = 0;
        while (iOutput < TAPE_QUANTITY && !aPartitionTable[iOutput].aPartitionSize.empty())
            ++iOutput;
        if (iOutput == TAPE_QUANTITY)
            break;  // cannot happen with a Fibonacci distribution
        std::vector<std::fstream*> aInputFile;
        std::vector<PartitionTable*> aInputTable;
        for (uint8_t i = 0; i < TAPE_QUANTITY; ++i)
        {
            if (i != iOutput)
            {
                aInputFile.push_back(aTmpFile[i]);
                aInputTable.push_back(&aPartitionTable[i]);
            }
        }
        if (aInputTable[0]->aPartitionSize.empty() || aInputTable[1]->aPartitionSize.empty())
            break;  // cannot happen with a Fibonacci distribution
        // The receiving file's keys were all consumed by earlier phases.
        EventPump::pumpEventsNow();
        workFiles.truncate(iOutput);
        MergeFromTwoFiles(aInputFile, *aTmpFile[iOutput], aInputTable, aPartitionTable[iOutput], uKeyQuantity,
                          uMemorySize, uBufferSize);
        ++uMergeSteps;
        SortStatistics::addPass();
    }
}

// Merges as many run pairs as the shorter input table lists, the front run
// of each input file into one run on outputFile (of equal keys the first
// file's go first). Leaves each input stream just after the keys it
// consumed, and outputFile flushed and rewound for reading.
void PolyphaseMerge::MergeFromTwoFiles(std::vector<std::fstream*>& aInputFile, std::fstream& outputFile,
                                       std::vector<PartitionTable*>& aInputFile_PartitionTable,
                                       PartitionTable& outputFile_PartitionTable, uint32_t /*uKeyQuantity*/,
                                       uint32_t /*uMemorySize*/, uint32_t uBufferSize)
{
    const uint32_t uSize = BufferSize(uBufferSize);
    std::deque<uint32_t>& aSize0 = aInputFile_PartitionTable[0]->aPartitionSize;
    std::deque<uint32_t>& aSize1 = aInputFile_PartitionTable[1]->aPartitionSize;
    const std::streamoff aStart[2] = {std::streamoff(aInputFile[0]->tellg()), std::streamoff(aInputFile[1]->tellg())};
    uint64_t aConsumed[2] = {0, 0};
    {
        Buffer aReadBuffer[2] = {Buffer(aInputFile[0], uSize), Buffer(aInputFile[1], uSize)};
        Buffer writeBuffer(&outputFile, uSize);
        const size_t uPairs = std::min(aSize0.size(), aSize1.size());
        for (size_t uPair = 0; uPair < uPairs; ++uPair)
        {
            uint32_t aLeft[2] = {aSize0.front(), aSize1.front()};
            aSize0.pop_front();
            aSize1.pop_front();
            outputFile_PartitionTable.aPartitionSize.push_back(0);
            uint32_t& uWritten = outputFile_PartitionTable.aPartitionSize.back();
            Key aHead[2];
            bool aHasHead[2];
            for (int f = 0; f < 2; ++f)
            {
                aHasHead[f] = aLeft[f] > 0 && aReadBuffer[f].read(aHead[f]);
                if (aHasHead[f])
                    ++aConsumed[f];
            }
            while (aHasHead[0] || aHasHead[1])
            {
                const int f = !aHasHead[0] || (aHasHead[1] && aHead[1].getKey() < aHead[0].getKey()) ? 1 : 0;
                writeBuffer.write(aHead[f]);
                ++uWritten;
                aHasHead[f] = --aLeft[f] > 0 && aReadBuffer[f].read(aHead[f]);
                if (aHasHead[f])
                    ++aConsumed[f];
                EventPump::pumpEvents();
            }
        }
        writeBuffer.flush();
    }
    // The read buffers read ahead: put each input back after what it used.
    for (int f = 0; f < 2; ++f)
    {
        aInputFile[f]->clear();
        aInputFile[f]->seekg(aStart[f] + std::streamoff(2 * aConsumed[f]));
    }
    WorkFileSet::rewind(outputFile);
}

uint32_t PolyphaseMerge::GetPartitionCount(std::vector<PartitionTable>& aPartitionTable)
{
    return ReplacementSelection::GetPartitionCount(aPartitionTable);
}

size_t PolyphaseMerge::findMinorKey(std::vector<KeyContainer>& aKey)
{
    return ReplacementSelection::findMinorKey(aKey, false);
}
