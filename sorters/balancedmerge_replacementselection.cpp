#include "sorters/balancedmerge_replacementselection.h"

#include <algorithm>

#include "buffers/buffer.h"
#include "runtime/eventpump.h"
#include "runtime/parallelsort.h"
#include "runtime/positionedio.h"
#include "runtime/rangemerge.h"
#include "runtime/runledger.h"
#include "runtime/sortcounters.h"
#include "runtime/sortfailure.h"
#include "runtime/sortprogress.h"
#include "runtime/workfileset.h"
#include "sorters/mergeheap.h"
#include "sorters/mergeinput.h"
#include "sorters/replacementselection.h"
#include "sorters/runwriter.h"

BalancedMerge_ReplacementSelection::BalancedMerge_ReplacementSelection() {}

uint32_t BalancedMerge_ReplacementSelection::HeapPlaces(uint32_t uMemorySize, uint32_t uBufferSize)
{
    return ReplacementSelection::clampHeapPlaces(int64_t(uMemorySize / 4) - int64_t(uBufferSize / 2));
}

// s = setting / 2; s / 3 + 1 once s > 4. A buffer of 0 keys reads nothing,
// so every buffer holds at least one key.
uint32_t BalancedMerge_ReplacementSelection::InitialRunBufferSize(uint32_t uBufferSize)
{
    const uint32_t uHalf = uBufferSize / 2;
    return std::max<uint32_t>(uHalf > 4 ? uHalf / 3 + 1 : uHalf, 1);
}

// s = setting / 2; 2 * (s / 3) once s > 5; at least one key.
uint32_t BalancedMerge_ReplacementSelection::RunBufferSize(uint32_t uBufferSize)
{
    const uint32_t uHalf = uBufferSize / 2;
    return std::max<uint32_t>(uHalf > 5 ? 2 * (uHalf / 3) : uHalf, 1);
}

void BalancedMerge_ReplacementSelection::Sort(const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize,
                                              uint32_t uBufferSize)
{
    MergeInput input(sFileName, uKeyQuantity, 2 * TAPE_QUANTITY);
    const uint32_t uExpectedKeys = input.keyCount();
    WorkFileSet workFiles(2 * TAPE_QUANTITY);
    std::fstream& inputFile = input.stream();
    std::vector<std::fstream*> aTmpFile0 = workFiles.streams(0, TAPE_QUANTITY);
    std::vector<std::fstream*> aTmpFile1 = workFiles.streams(TAPE_QUANTITY, TAPE_QUANTITY);
    std::vector<PartitionTable> aPartitionTable0(TAPE_QUANTITY);
    std::vector<PartitionTable> aPartitionTable1;
    RunLedger::beginSort(HeapPlaces(uMemorySize, uBufferSize));
    // The runs on each file of a set, after a stage: the set's first file is
    // tmpfile0 or tmpfile3.
    const auto recordStage = [](SortProgress::Stage stage, uint64_t uStep, const std::vector<PartitionTable>& aTable,
                                unsigned iFirstFile) {
        std::vector<RunLedger::FileRuns> aRuns;
        for (unsigned f = 0; f < aTable.size(); ++f)
            aRuns.push_back(RunLedger::fileRuns(iFirstFile + f, aTable[f].aPartitionSize));
        RunLedger::addStage(stage, uStep, aRuns);
    };

    // Each stage reads and writes every key once.
    SortProgress::beginStage(SortProgress::Stage::RunGeneration, 0, 0, 2 * uint64_t(uExpectedKeys));
    InitialRun(inputFile, aTmpFile0, aPartitionTable0, uExpectedKeys, uMemorySize, uBufferSize);
    SortStatistics::setInitialRuns(ReplacementSelection::GetPartitionCount(aPartitionTable0));
    recordStage(SortProgress::Stage::RunGeneration, 0, aPartitionTable0, 0);
    EventPump::pumpEventsNow();
    uint64_t uPass = 0;
    // The passes left are a balanced three-way merge's, counted again from
    // the runs there are before each pass: a pass's runs grow as its heap
    // allows, which may be more or less than three runs' worth.
    const auto beginPass = [&](const std::vector<PartitionTable>& aInputTable) {
        const uint64_t uPasses =
            uPass + SortProgress::mergePasses(ReplacementSelection::GetPartitionCount(aInputTable), TAPE_QUANTITY);
        SortProgress::setSortTotal(2 * uint64_t(uExpectedKeys) * (1 + uPasses));
        SortProgress::beginStage(SortProgress::Stage::MergePass, ++uPass, uPasses, 2 * uint64_t(uExpectedKeys));
    };

    // The single run of a finished step lies on the first file of its set.
    if (ReplacementSelection::GetPartitionCount(aPartitionTable0) == 1)
    {
        input.publish(workFiles, 0);
        return;
    }
    for (;;)
    {
        beginPass(aPartitionTable0);
        Run(aTmpFile0, aTmpFile1, aPartitionTable0, aPartitionTable1, uKeyQuantity, uMemorySize, uBufferSize);
        recordStage(SortProgress::Stage::MergePass, uPass, aPartitionTable1, TAPE_QUANTITY);
        if (ReplacementSelection::GetPartitionCount(aPartitionTable1) == 1)
        {
            input.publish(workFiles, TAPE_QUANTITY);
            return;
        }
        EventPump::pumpEventsNow();
        beginPass(aPartitionTable1);
        Run(aTmpFile1, aTmpFile0, aPartitionTable1, aPartitionTable0, uKeyQuantity, uMemorySize, uBufferSize);
        recordStage(SortProgress::Stage::MergePass, uPass, aPartitionTable0, 0);
        if (ReplacementSelection::GetPartitionCount(aPartitionTable0) == 1)
        {
            input.publish(workFiles, 0);
            return;
        }
        EventPump::pumpEventsNow();
    }
}

uint32_t BalancedMerge_ReplacementSelection::InitialRun(std::fstream& inputFile,
                                                        std::vector<std::fstream*>& aOutputFile,
                                                        std::vector<PartitionTable>& aOutputFile_PartitionTable,
                                                        uint32_t uKeyQuantity, uint32_t uMemorySize,
                                                        uint32_t uBufferSize)
{
    ReplacementSelection::RunSettings settings;
    settings.uHeapPlaces = HeapPlaces(uMemorySize, uBufferSize);
    settings.uBufferSize = InitialRunBufferSize(uBufferSize);
    settings.uActiveFiles = TAPE_QUANTITY;
    settings.isPumping = true;
    return ReplacementSelection::InitialRun(inputFile, aOutputFile, aOutputFile_PartitionTable, uKeyQuantity, settings);
}

// A file has keys left while its table lists a run with keys unread; the
// front entry counts the unread keys of the current run.
bool BalancedMerge_ReplacementSelection::Pass::hasKeysLeft(uint8_t iFile)
{
    std::deque<uint32_t>& aSize = (*aInputTable)[iFile].aPartitionSize;
    while (!aSize.empty() && aSize.front() == 0)
        aSize.pop_front();
    return !aSize.empty();
}

// Reads one key of a file that has keys left. A failed read (a work file
// cut short under the sorter) drops the file's remaining runs.
bool BalancedMerge_ReplacementSelection::Pass::readKey(uint8_t iFile, Key& key)
{
    std::deque<uint32_t>& aSize = (*aInputTable)[iFile].aPartitionSize;
    if (!aReadBuffer[iFile].read(key))
    {
        aSize.clear();
        return false;
    }
    --aSize.front();
    return true;
}

// One merge pass: a replacement selection whose input is every input work
// file at once. Each step reads the replacement for the key output before
// it from that key's own file, so every file keeps its share of the heap
// and the pass merges the files' runs while it makes longer ones.
void BalancedMerge_ReplacementSelection::Run(std::vector<std::fstream*>& aInputFile,
                                             std::vector<std::fstream*>& aOutputFile,
                                             std::vector<PartitionTable>& aInputFile_PartitionTable,
                                             std::vector<PartitionTable>& aOutputFile_PartitionTable,
                                             uint32_t /*uKeyQuantity*/, uint32_t uMemorySize, uint32_t uBufferSize)
{
    SortStatistics::addPass();
    if (RunInParallel(aInputFile, aOutputFile, aInputFile_PartitionTable, aOutputFile_PartitionTable,
                      HeapPlaces(uMemorySize, uBufferSize), RunBufferSize(uBufferSize)))
        return;
    Pass pass;
    pass.aInputTable = &aInputFile_PartitionTable;
    pass.aOutputTable = &aOutputFile_PartitionTable;
    OpenPass(pass, aInputFile, aOutputFile, RunBufferSize(uBufferSize));
    FillHeap(pass, HeapPlaces(uMemorySize, uBufferSize));
    uint8_t iOutputFile = 0;
    const uint32_t uMarkedCount = MainPhase(pass, iOutputFile);
    if (pass.uFileCount > 0)
        pass.keyHeap.writeTail(uMarkedCount, pass.aWriter, aOutputFile_PartitionTable, iOutputFile, true);
    ClosePass(pass, aInputFile, aOutputFile);
}

// Takes every input file whose table lists runs, with a read buffer on it,
// a run writer on the output file of the same index and an empty output
// table; counts the keys the pass will move.
void BalancedMerge_ReplacementSelection::OpenPass(Pass& pass, std::vector<std::fstream*>& aInputFile,
                                                  std::vector<std::fstream*>& aOutputFile, uint32_t uRunBufferSize)
{
    pass.aReadBuffer.reserve(TAPE_QUANTITY);
    for (uint8_t i = 0; i < TAPE_QUANTITY; ++i)
    {
        if (i < pass.aInputTable->size() && !(*pass.aInputTable)[i].aPartitionSize.empty())
        {
            pass.aReadBuffer.emplace_back(aInputFile[i], uRunBufferSize);
            pass.aWriterStore.push_back(RunWriter::open(aOutputFile[i], uRunBufferSize));
            pass.aWriter.push_back(pass.aWriterStore.back().get());
            pass.aOutputTable->push_back(PartitionTable());
            for (uint32_t uLength : (*pass.aInputTable)[i].aPartitionSize)
                pass.uKeyTotal += uLength;
        }
        EventPump::pumpEventsNow();
    }
    pass.uFileCount = uint8_t(pass.aReadBuffer.size());
}

// Fills the heap with one key from each file in turn, across run
// boundaries, every key unmarked.
void BalancedMerge_ReplacementSelection::FillHeap(Pass& pass, uint32_t uHeapPlaces)
{
    static_assert(TAPE_QUANTITY <= ReplacementSelection::MergeHeap::MAX_FILES,
                  "the merge heap counts the keys of every input file");
    std::vector<PartitionTable>& aInputTable = *pass.aInputTable;
    // The heap never holds more keys than the pass moves.
    pass.keyHeap.reserve(size_t(std::min<uint64_t>(uHeapPlaces, pass.uKeyTotal)));
    Key key;
    uint8_t iInputFile = 0;
    while (pass.keyHeap.size() < uHeapPlaces && pass.uFileCount > 0)
    {
        std::deque<uint32_t>& aSize = aInputTable[iInputFile].aPartitionSize;
        if (!aSize.empty() && aSize.front() == 0)
            aSize.pop_front();
        else if (!aSize.empty() && pass.readKey(iInputFile, key))
        {
            pass.keyHeap.append(key, iInputFile);
            ++iInputFile;
        }
        if (iInputFile == pass.uFileCount)
            iInputFile = 0;
        if (aInputTable[iInputFile].aPartitionSize.empty())
        {
            uint8_t iNext = 0;
            while (iNext < pass.uFileCount && aInputTable[iNext].aPartitionSize.empty())
            {
                ++iNext;
                EventPump::pumpEvents();
            }
            if (iNext == pass.uFileCount)
                break;
            iInputFile = iNext;
        }
        EventPump::pumpEvents();
    }
    if (pass.keyHeap.size() > pass.uKeyTotal)
        pass.uKeyTotal = pass.keyHeap.size();
}

// Outputs the heap's least key and reads its replacement from that key's
// file until every key of the input files has been read exactly once; a run
// ends when every key in the heap is marked. Returns the number of marked
// keys left in the heap; iOutputFile is the file of the current run.
uint32_t BalancedMerge_ReplacementSelection::MainPhase(Pass& pass, uint8_t& iOutputFile)
{
    ReplacementSelection::MergeHeap& keyHeap = pass.keyHeap;
    std::vector<PartitionTable>& aOutputTable = *pass.aOutputTable;
    uint8_t iInputFile = 0;
    uint64_t uKeyCount = 0;
    uint32_t uMarkedCount = 0;
    uint8_t uIdleSteps = 0;
    keyHeap.build(true);
    if (pass.uFileCount > 0)
        aOutputTable[0].aPartitionSize.push_back(0);
    while (uKeyCount < pass.uKeyTotal - keyHeap.size())
    {
        EventPump::pumpEvents();
        Key inputKey;
        if (pass.hasKeysLeft(iInputFile) && pass.readKey(iInputFile, inputKey))
        {
            uIdleSteps = 0;
            const Key outputKey = keyHeap.replaceFront(inputKey, iInputFile);
            pass.aWriter[iOutputFile]->write(outputKey);
            ++aOutputTable[iOutputFile].aPartitionSize.back();
            ++uKeyCount;
            iInputFile = keyHeap.lastOutputFile();
            if (inputKey.getKey() < outputKey.getKey())
                ++uMarkedCount;
        }
        else
        {
            iInputFile = uint8_t((iInputFile + 1) % pass.uFileCount);
            if (++uIdleSteps > pass.uFileCount)
                break;  // no file has keys left: the tables promised more
        }
        if (uMarkedCount == keyHeap.size())
        {
            // Every key is marked: the heap's order is the next run's.
            uMarkedCount = 0;
            iOutputFile = uint8_t((iOutputFile + 1) % pass.uFileCount);
            aOutputTable[iOutputFile].aPartitionSize.push_back(0);
        }
    }
    return uMarkedCount;
}

// Empties the input list, so that it can receive the next pass, writes out
// what is queued and rewinds both sets.
void BalancedMerge_ReplacementSelection::ClosePass(Pass& pass, std::vector<std::fstream*>& aInputFile,
                                                   std::vector<std::fstream*>& aOutputFile)
{
    pass.aInputTable->clear();
    for (uint8_t i = 0; i < pass.uFileCount; ++i)
    {
        pass.aWriter[i]->flush();
        WorkFileSet::rewind(*aInputFile[i]);
        WorkFileSet::rewind(*aOutputFile[i]);
    }
}

uint32_t BalancedMerge_ReplacementSelection::GetPartitionCount(std::vector<PartitionTable>& aPartitionTable)
{
    return ReplacementSelection::GetPartitionCount(aPartitionTable);
}

size_t BalancedMerge_ReplacementSelection::findMinorKey(std::vector<KeyContainer>& aKey)
{
    return ReplacementSelection::findLeastKey(aKey, false);
}

// The pass on the workers, where its runs are known before it starts. A
// replacement selection over the input files makes the same runs as merging
// the k-th run of every file into the pass's k-th run when every file holds
// the same number of runs and each key a file reads at a run's end sorts
// below the key then output: each file's share of the heap is a window of
// its next keys, at most w = H / files + 1 of them, so the keys of run k + 1
// read before run k is out are its first w, each read once the key w before
// the end of run k (or a later one) is out. Checked with two reads a run
// boundary; anything else (fewer runs on some file, short runs, keys that
// would lengthen a run, files that hold more keys than their tables) takes
// the heap's path.
bool BalancedMerge_ReplacementSelection::RunInParallel(std::vector<std::fstream*>& aInputFile,
                                                       std::vector<std::fstream*>& aOutputFile,
                                                       std::vector<PartitionTable>& aInputTable,
                                                       std::vector<PartitionTable>& aOutputTable, uint32_t uHeapPlaces,
                                                       uint32_t uRunBufferSize)
{
    if (ParallelSort::workerCount() <= 1)
        return false;
    unsigned uFiles = 0;
    while (uFiles < TAPE_QUANTITY && uFiles < aInputTable.size() && !aInputTable[uFiles].aPartitionSize.empty())
        ++uFiles;
    if (uFiles == 0)
        return false;
    for (unsigned f = uFiles; f < aInputTable.size(); ++f)
    {
        if (!aInputTable[f].aPartitionSize.empty())
            return false;
    }
    const size_t uRuns = aInputTable[0].aPartitionSize.size();
    int aInputDescriptor[TAPE_QUANTITY];
    uint64_t aInputFirst[TAPE_QUANTITY];
    for (unsigned f = 0; f < uFiles; ++f)
    {
        const std::deque<uint32_t>& aSize = aInputTable[f].aPartitionSize;
        if (aSize.size() != uRuns)
            return false;
        // Room for the window and a margin in every run.
        const uint64_t uWindow = uHeapPlaces / uFiles + 3;
        uint64_t uKeys = 0;
        for (uint32_t uLength : aSize)
        {
            if (uLength == 0 || (uRuns > 1 && uLength < uWindow))
                return false;
            uKeys += uLength;
        }
        WorkFileSet::StreamPlace place;
        if (!WorkFileSet::placeOf(*aInputFile[f], true, place) || place.uKeysAfter != uKeys)
            return false;
        aInputDescriptor[f] = place.iDescriptor;
        aInputFirst[f] = place.uKey;
    }
    std::vector<int> aOutputDescriptor;
    std::vector<uint64_t> aOutputNext;
    for (unsigned f = 0; f < uFiles; ++f)
    {
        WorkFileSet::StreamPlace place;
        if (!WorkFileSet::placeOf(*aOutputFile[f], false, place))
            return false;
        aOutputDescriptor.push_back(place.iDescriptor);
        aOutputNext.push_back(place.uKey);
    }
    for (unsigned f = 0; f < uFiles && uRuns > 1; ++f)
    {
        const std::deque<uint32_t>& aSize = aInputTable[f].aPartitionSize;
        const uint64_t uWindow = uHeapPlaces / uFiles + 2;
        uint64_t uRunFirst = aInputFirst[f];
        for (size_t k = 0; k + 1 < uRuns; ++k)
        {
            const uint64_t uNextFirst = uRunFirst + aSize[k];
            int16_t aKey[2];
            ParallelMerge::detail::readKeys(aInputDescriptor[f], &aKey[0], 1, uNextFirst - uWindow);
            ParallelMerge::detail::readKeys(aInputDescriptor[f], &aKey[1], 1, uNextFirst + uWindow - 1);
            if (!(aKey[1] < aKey[0]))
                return false;
            uRunFirst = uNextFirst;
        }
        EventPump::pumpEventsNow();
    }

    // What the heap's buffers and the heap itself take on one thread.
    const uint64_t uBufferBytes = 4 * uint64_t(uHeapPlaces) + 2 * 2 * uint64_t(uRunBufferSize) * uFiles;
    aOutputTable.assign(uFiles, PartitionTable());
    uint64_t aRunFirst[TAPE_QUANTITY];
    std::copy(aInputFirst, aInputFirst + uFiles, aRunFirst);
    // Planned and merged a slice of groups at a time, as the multiway does.
    const size_t GROUPS_AT_ONCE = size_t(1) << 16;
    std::vector<ParallelMerge::Group> aGroup;
    for (size_t k = 0; k < uRuns;)
    {
        if (k != 0)
            EventPump::pumpEventsNow();
        const size_t iFirstGroup = k;
        aGroup.clear();
        for (; k < uRuns && aGroup.size() < GROUPS_AT_ONCE; ++k)
        {
            ParallelMerge::Group group;
            group.uInputs = uFiles;
            for (unsigned f = 0; f < uFiles; ++f)
            {
                const uint32_t uLength = aInputTable[f].aPartitionSize[k];
                group.aInput[f] = ParallelMerge::Run{aInputDescriptor[f], aRunFirst[f], uLength};
                aRunFirst[f] += uLength;
            }
            const size_t iOutput = k % uFiles;
            group.iOutput = aOutputDescriptor[iOutput];
            group.uOutputFirst = aOutputNext[iOutput];
            aOutputNext[iOutput] += group.keys();
            aGroup.push_back(group);
        }
        ParallelMerge::mergeGroups(aGroup, uBufferBytes);
        for (size_t i = 0; i < aGroup.size(); ++i)
            aOutputTable[(iFirstGroup + i) % uFiles].aPartitionSize.push_back(uint32_t(aGroup[i].keys()));
    }
    aInputTable.clear();
    for (unsigned f = 0; f < uFiles; ++f)
    {
        WorkFileSet::rewind(*aInputFile[f]);
        WorkFileSet::rewind(*aOutputFile[f]);
    }
    return true;
}
