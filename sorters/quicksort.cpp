// The partition step and every way back out of it (the put-back on a
// failure, a stop or an exit, the checks before success) live in one file:
// they share the step's state, and the put-back must see exactly what the
// step holds at any moment. Hence its length.
#include "sorters/quicksort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "buffers/buffer.h"
#include "buffers/reversebuffer.h"
#include "keys/availablekeys.h"
#include "runtime/durability.h"
#include "runtime/eventpump.h"
#include "runtime/filelock.h"
#include "runtime/positionedio.h"
#include "runtime/rewritewatch.h"
#include "runtime/runledger.h"
#include "runtime/signalsafewrite.h"
#include "runtime/sortcounters.h"
#include "runtime/sortfailure.h"
#include "runtime/sortprogress.h"
#include "runtime/sortsession.h"
#include "runtime/workercount.h"
#include "sorters/sortjournal.h"

namespace
{
// Makes sure that every in-place write of the sort can succeed before the
// first key moves: a file-size limit below the sorted range would cut the
// writes, and the disk blocks of a sparse range are reserved now, so that a
// full disk refuses the sort instead of failing it halfway.
void reserveRange(int iDescriptor, uint32_t uKeyQuantity, const char* sFileName)
{
    const off_t uBytes = off_t(uKeyQuantity) * 2;
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && rlim_t(uBytes) > limit.rlim_cur)
        throwSystemError(EFBIG, std::string("cannot rewrite ") + sFileName);
    if (uBytes > 0 && fallocate(iDescriptor, FALLOC_FL_KEEP_SIZE, 0, uBytes) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        throwSystemError(std::string("cannot reserve room for ") + sFileName);
}

// Puts a stream at key position iPosition, for reading and for writing (a
// file stream has one position for both: one seek moves it), unless iAt
// says that it stands there with nothing buffered (-1: not known); iAt then
// says so. A seek that fails would skip the next transfer silently, so it
// fails the sort.
void seekChecked(std::fstream& file, int_fast32_t& iAt, int_fast32_t iPosition, const char* sFileName)
{
    if (iAt == iPosition)
        return;
    iAt = -1;
    file.clear();
    errno = 0;
    file.seekg(std::streamoff(iPosition) * 2);
    if (file.fail())
        throwStreamFailure(file, std::string("cannot seek in ") + sFileName);
    iAt = iPosition;
}

// Keys a partition step moves per system call at each end, whatever the
// buffer setting: 128 KB, a block large enough for the window's pump to
// look at the clock after it (IoCount). Blocks of 2 KB, the 8192 setting's,
// cost far more in system calls: see the buffer setting's section of
// bench/results/RESULTS.md (sortbench-bench --method quicksort --buffer N).
const uint32_t TRANSFER_KEYS = 65536;

// Keys between two looks at the journal's heartbeat, besides the look after
// each transfer: a step that moves keys only through its area still beats.
const uint32_t HEARTBEAT_KEYS = 4096;

// The put-back's block: 64 KB, taken before the sort starts.
const size_t PUT_BACK_BLOCK_KEYS = 32768;

// What a lower stream's own buffer holds (libstdc++'s BUFSIZ), for the
// memory of a step in flight.
const uint64_t STREAM_BLOCK_BYTES = 8192;

const std::ios::openmode STREAM_MODE = std::ios::in | std::ios::out | std::ios::binary;

// Thrown at a worker's safe point once its phase is abandoned (another
// step failed, a stop, an exit): the step puts its keys back and ends, and
// the phase's own reason is the one reported.
struct StepAbandoned
{
};

// Writes keys to consecutive key positions of the file through a block
// taken before the sort: the put-back runs on failure paths, whose cause
// may be a want of memory, so it allocates nothing and throws nothing.
class KeyPlacer
{
public:
    KeyPlacer(int iFile, std::vector<key_type>& aPlacedBlock)
        : iDescriptor(iFile), aBlock(aPlacedBlock), uCount(0), iNext(0), isWritten(true)
    {
    }

    // The next key goes to key position iPosition.
    void moveTo(int_fast64_t iPosition)
    {
        flush();
        iNext = iPosition;
    }
    void put(key_type key)
    {
        aBlock[uCount++] = key;
        if (uCount == aBlock.size())
            flush();
    }
    // False when a write failed.
    bool finish()
    {
        flush();
        return isWritten;
    }

private:
    void flush()
    {
        if (isWritten)
            isWritten = PositionedIo::writeAt(iDescriptor, aBlock.data(), uCount * 2, off_t(iNext) * 2);
        iNext += int_fast64_t(uCount);
        uCount = 0;
    }

    int iDescriptor;
    std::vector<key_type>& aBlock;
    size_t uCount;
    int_fast64_t iNext;
    bool isWritten;
};

// isChosen ? chosen : other, by a mask: gcc compiled the conditional into a
// branch, which mispredicts as often as the condition is random.
inline int_fast32_t selectIf(bool isChosen, int_fast32_t chosen, int_fast32_t other)
{
    const int_fast32_t mask = -int_fast32_t(isChosen);
    return (chosen & mask) | (other & ~mask);
}

// A key the sort counted on is not there: the file shrank under the sort.
[[noreturn]] void throwInputShrank(const char* sFileName)
{
    throw InputChanged(std::string(sFileName) + ": the input changed while it was sorted (it is shorter)");
}
}

std::atomic<Quicksort*> Quicksort::pRunning(nullptr);

Quicksort::Lane::Lane() : iLowerReadAt(-1), iLowerWriteAt(-1), aPutBackBlock(PUT_BACK_BLOCK_KEYS, 0) {}

Quicksort::Quicksort()
    : sFileName(""), uKeyQuantity(0), uAreaKeys(0), uBufferSize(0), iDescriptor(-1), pStep(nullptr), pJournal(nullptr),
      isWhole(true), isParallel(false), uStepsInFlight(0), uWorkersRunning(0), isAbandoned(false)
{
}

uint32_t Quicksort::AreaCapacity(uint32_t uMemorySize, uint32_t uBufferSize)
{
    const int64_t iCapacity = (int64_t(uMemorySize) - int64_t(uBufferSize)) / 24;
    return iCapacity < 2 ? 2 : uint32_t(iCapacity);
}

uint32_t Quicksort::BufferCapacity(uint32_t uBufferSize)
{
    uint32_t uCapacity = uBufferSize;
    if (uCapacity > 3)
    {
        uCapacity /= 4;
        if (uCapacity > 2)
            uCapacity /= 2;
    }
    return std::max<uint32_t>(uCapacity, 1);
}

uint64_t Quicksort::StepBytes(uint32_t uBufferSize)
{
    // Each buffer's queue grows to a transfer, or to its capacity where that
    // is more; the lower streams keep a block of their own each.
    const uint64_t uBufferKeys = std::max<uint64_t>(BufferCapacity(uBufferSize), TRANSFER_KEYS);
    return KeyArea::memoryBytes() + PUT_BACK_BLOCK_KEYS * sizeof(key_type) + 2 * STREAM_BLOCK_BYTES +
           4 * uBufferKeys * sizeof(key_type);
}

uint32_t Quicksort::StepsInFlight(uint32_t uMemorySize, uint32_t uBufferSize, unsigned uWorkers)
{
    const uint64_t uFit = uMemorySize / StepBytes(uBufferSize);
    return uint32_t(std::max<uint64_t>(1, std::min<uint64_t>(uFit, uWorkers)));
}

void Quicksort::Sort(const char* sName, uint32_t uKeysAsked, uint32_t uMemorySize, uint32_t uBufferSetting)
{
    // Registered once, after whatever the program built before its first
    // sort, so that it runs before their teardown.
    static const bool isExitHandled = std::atexit(PutBackAtExit) == 0;
    if (!isExitHandled)
        throwSystemError(ENOMEM, "cannot register the put-back at exit");
    // One in-place sort of a file at a time, and none while a merge reads it.
    const FileLock fileLock(sName, O_RDWR, FileLock::Mode::Exclusive);
    sFileName = sName;
    struct stat atStart;
    if (fstat(fileLock.descriptor(), &atStart) != 0)
        throwSystemError(std::string("cannot read the size of ") + sName);
    uKeyQuantity = availableKeys(fileLock.descriptor(), uKeysAsked);
    // Where the front end counted the keys before the sort, a file that
    // holds fewer now has changed, and is left as it is.
    if (uKeyQuantity < uKeysAsked && SortSession::current().request().isCountedByFrontEnd)
        throw InputChanged::fewerKeys(sName, uKeyQuantity, uKeysAsked);
    uAreaKeys = AreaCapacity(uMemorySize, uBufferSetting);
    RunLedger::beginSort(uAreaKeys);
    uBufferSize = BufferCapacity(uBufferSetting);
    const uint32_t uLanes = StepsInFlight(uMemorySize, uBufferSetting, ParallelSort::workerCount());
    SortStatistics::setKeysSorted(uKeyQuantity);
    reserveRange(fileLock.descriptor(), uKeyQuantity, sName);
    iDescriptor = fileLock.descriptor();
    isWhole = true;
    // The lanes of the steps in flight; the first is the calling thread's.
    std::vector<std::unique_ptr<Lane> > aLane;
    aLane.push_back(std::unique_ptr<Lane>(new Lane()));
    Lane& lane = *aLane.front();
    // Before the first write: a crash from here on can be undone.
    // What a kill can take from the file at most: the area's keys and what
    // waits in the write queues and the lower stream, for each step in
    // flight; steps at once hold no more, together, than the keys they
    // partition.
    const uint64_t uStepHeld = uint64_t(uAreaKeys) + 4 * (uint64_t(uBufferSize) + TRANSFER_KEYS);
    const uint64_t uMostHeld =
        uLanes == 1 ? uStepHeld : std::max(uStepHeld, std::min(uStepHeld * uLanes, uint64_t(uKeyQuantity)));
    SortJournal journal(fileLock.descriptor(), sName, uKeyQuantity, uMostHeld, uLanes);
    RewriteWatch watch(fileLock.descriptor());
    // The streams are opened on the locked file itself, whatever its name
    // leads to meanwhile.
    openStream(lane.lowerReadFile, fileLock.descriptor(), sName, STREAM_MODE);
    openStream(lane.lowerWriteFile, fileLock.descriptor(), sName, STREAM_MODE);
    lane.iLowerReadAt = 0;
    lane.iLowerWriteAt = 0;
    pJournal = &journal;
    pRunning = this;
    // After every transfer, slow ones above all, the journal hears that the
    // sort still writes: a later write into the file is then the sort's only
    // if it comes soon after.
    IoCount::setTransferObserver(HeartbeatAfterTransfer);
    struct EndOfSort
    {
        ~EndOfSort()
        {
            IoCount::setTransferObserver(nullptr);
            pRunning = nullptr;
        }
    } endOfSort;
    try
    {
        EventPump::pumpEventsNow();
        SortProgress::beginPartitions(uKeyQuantity, uAreaKeys);
        const int_fast32_t right = int_fast32_t(uKeyQuantity) - 1;
        if (uLanes == 1)
            Run(lane, 0, right, 0);
        else if (right > 0)
        {
            // The step over the whole range runs alone, as Run's first turn.
            EventPump::pumpEventsNow();
            const std::pair<int_fast32_t, int_fast32_t> bounds = CountedStep(lane, 0, right, 0);
            std::vector<Stretch> aStretch;
            if (bounds.second < right)
                aStretch.push_back(Stretch{bounds.second, right, 1});
            if (bounds.first > 0)
                aStretch.push_back(Stretch{0, bounds.first, 1});
            if (!aStretch.empty())
            {
                // Opened now and kept until the file is checked: a close by
                // this sort would look like another writer's to the watch.
                while (aLane.size() < uLanes)
                {
                    aLane.push_back(std::unique_ptr<Lane>(new Lane()));
                    openStream(aLane.back()->lowerReadFile, fileLock.descriptor(), sName, STREAM_MODE);
                    openStream(aLane.back()->lowerWriteFile, fileLock.descriptor(), sName, STREAM_MODE);
                }
                RunParallel(aLane, aStretch);
            }
        }
    }
    catch (...)
    {
        pRunning = nullptr;
        // Every key is back in the file (or the put-back failed, and the
        // journal stays for the next use to restore them): once on disk,
        // the journal has done its work.
        if (isWhole)
        {
            try
            {
                Durability::syncFile(fileLock.descriptor(), sName);
                journal.remove();
            }
            catch (const std::exception&)
            {
                // The journal stays; the next use finds nothing to restore.
            }
        }
        throw;
    }
    pRunning = nullptr;
    // Every step flushed its writes: the keys are in the file, and reach
    // the disk before the sort is said to be done, and before the journal
    // goes. Only then is the file checked, with this sort's descriptors
    // still open, so that a writer seen closing it is another program; the
    // journal goes once the range is known to hold its keys.
    Durability::syncFile(fileLock.descriptor(), sName);
    RequireSameFile(fileLock.descriptor(), atStart, watch, journal, lane.aPutBackBlock);
    for (std::unique_ptr<Lane>& pLane : aLane)
    {
        pLane->lowerWriteFile.close();
        pLane->lowerReadFile.close();
    }
}

// The result is the user's file, sorted and whole, or the sort fails with
// InputChanged: a last read of the range finds it in order and holding the
// journal's keys, the name still leads to the file sorted, of the size it
// had, and no other program wrote it and closed it meanwhile. The read sees
// what the watch cannot (a watch that could not be set up, a writer that
// has not closed the file yet), and the watch what the read cannot (a
// write past the range, or one that left the range in order with its
// keys). The journal goes as soon as the range is known to hold its keys,
// and stays when it does not, for the next use to restore them.
void Quicksort::RequireSameFile(int iFile, const struct stat& atStart, RewriteWatch& watch, SortJournal& journal,
                                std::vector<key_type>& aPutBackBlock)
{
    // The read is the proof's time, not the method's: the last step's
    // stage ends before it.
    SortProgress::reset();
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // No step holds keys any more: the put-back's block serves the read.
    key_type* const pBlock = aPutBackBlock.data();
    const uint64_t uBlockKeys = aPutBackBlock.size();
    std::vector<uint32_t> aCount(65536, 0);
    bool isSorted = true;
    key_type last = KEY_MIN;
    for (uint64_t uDone = 0; uDone < uKeyQuantity;)
    {
        const size_t uKeys = size_t(std::min<uint64_t>(uBlockKeys, uKeyQuantity - uDone));
        const ssize_t iRead = PositionedIo::readAt(iFile, pBlock, uKeys * 2, off_t(uDone) * 2);
        if (iRead < 0)
            throwSystemError(std::string("cannot read ") + sFileName);
        if (size_t(iRead) != uKeys * 2)
            throwInputShrank(sFileName);
        // Falls counted without a branch per key, so that the loop vectorises.
        size_t uFalls = pBlock[0] < last;
        for (size_t i = 1; i < uKeys; ++i)
            uFalls += pBlock[i] < pBlock[i - 1];
        last = pBlock[uKeys - 1];
        if (uFalls == 0)
        {
            // In order, a block is counted run by run: each run of equal
            // keys is found by doubling steps and a binary search, not key
            // by key.
            for (size_t i = 0; i < uKeys;)
            {
                const key_type key = pBlock[i];
                size_t uStep = 1;
                while (i + uStep < uKeys && pBlock[i + uStep] == key)
                    uStep *= 2;
                const size_t uEnd =
                    size_t(std::upper_bound(pBlock + i + uStep / 2, pBlock + std::min(i + uStep, uKeys), key) - pBlock);
                aCount[uint16_t(key)] += uint32_t(uEnd - i);
                i = uEnd;
            }
        }
        else
        {
            isSorted = false;
            for (size_t i = 0; i < uKeys; ++i)
                ++aCount[uint16_t(pBlock[i])];
        }
        uDone += uKeys;
        EventPump::pumpIfDue();
    }
    SortStatistics::addCheckTime(uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()));
    const std::string sChanged = std::string(sFileName) + ": the input changed while it was sorted";
    if (aCount != journal.keyCounts())
        throw InputChanged(sChanged + " (it does not hold its keys; its journal is kept)");
    journal.remove();
    if (!isSorted)
        throw InputChanged(sChanged + " (it is not sorted)");

    struct stat now;
    struct stat named;
    if (fstat(iFile, &now) != 0)
        throwSystemError(std::string("cannot read the size of ") + sFileName);
    const bool isNamed = stat(sFileName, &named) == 0;
    if (!isNamed && errno != ENOENT)
        throwSystemError(std::string("cannot read the status of ") + sFileName);
    const bool isSameFile = isNamed && named.st_dev == now.st_dev && named.st_ino == now.st_ino;
    if (!isSameFile || now.st_size != atStart.st_size || watch.isRewritten())
        throw InputChanged(sChanged);
}

// Sorts left..right, a stretch at uDepth. The smaller piece is sorted
// first by a recursive call and the larger one by the loop, so the stack
// stays logarithmic; both pieces are one level deeper than their step.
void Quicksort::Run(Lane& lane, int_fast32_t left, int_fast32_t right, uint32_t uDepth)
{
    for (;; ++uDepth)
    {
        EventPump::pumpEventsNow();
        if (right - left <= 0)
            return;
        const std::pair<int_fast32_t, int_fast32_t> bounds = CountedStep(lane, left, right, uDepth);
        const int_fast32_t i = bounds.first;
        const int_fast32_t j = bounds.second;
        if (i - left < right - j)
        {
            Run(lane, left, i, uDepth + 1);
            left = j;
        }
        else
        {
            Run(lane, j, right, uDepth + 1);
            right = i;
        }
    }
}

std::pair<int_fast32_t, int_fast32_t> Quicksort::CountedStep(Lane& lane, int_fast32_t left, int_fast32_t right,
                                                             uint32_t uDepth)
{
    SortStatistics::addPass();
    // A step reads and writes each key of its stretch once.
    SortProgress::beginStage(SortProgress::Stage::Partition, SortStatistics::figures().uPasses, 0,
                             2 * uint64_t(right - left + 1));
    pJournal->beginStep(left, right);
    const std::pair<int_fast32_t, int_fast32_t> bounds = Partition<false>(lane, left, right);
    pJournal->endStep();
    RunLedger::addPartitionStep(uDepth, uint64_t(right - left + 1), uAreaKeys);
    // What is left to partition: the two pieces, the middle being in place.
    SortProgress::partitioned(uint64_t(right - left + 1), uint64_t(bounds.first - left + 1),
                              uint64_t(right - bounds.second + 1));
    return bounds;
}

// A worker's step is counted once it is done, on the calling thread, so
// that the counters have one writer: its pass, its place in the ledger and
// the work left are exact. Its stage begins here and lasts until the next
// step is counted, so a stage's time and keys moved are what all the
// workers did meanwhile; their sum is the sort's.
void Quicksort::CountStep(const StepDone& done)
{
    const int_fast32_t left = done.stretch.left;
    const int_fast32_t right = done.stretch.right;
    SortStatistics::addPass();
    SortProgress::beginStage(SortProgress::Stage::Partition, SortStatistics::figures().uPasses, 0,
                             2 * uint64_t(right - left + 1));
    RunLedger::addPartitionStep(done.stretch.uDepth, uint64_t(right - left + 1), uAreaKeys);
    SortProgress::partitioned(uint64_t(right - left + 1), uint64_t(done.i - left + 1), uint64_t(right - done.j + 1));
}

// The journal's record while the workers run: one step over the enclosing
// stretch (from the lowest piece's first key to the highest piece's last),
// begun before the first worker starts and ended once the last is done.
// Every step of the phase reads and writes only inside its own piece, and
// the pieces lie inside the enclosing stretch, whose multiset therefore no
// step changes: a recovery that finds keys in excess outside it, or more
// than the steps in flight hold together (the bound the journal was made
// with), refuses, as it would for one step. The workers' transfers and
// safe points beat the heartbeat, from whichever thread. No between-step
// record is written inside the phase, as the file is never at rest there.
void Quicksort::RunParallel(std::vector<std::unique_ptr<Lane> >& aLane, const std::vector<Stretch>& aStretch)
{
    int_fast32_t enclosingLeft = aStretch.front().left;
    int_fast32_t enclosingRight = aStretch.front().right;
    for (const Stretch& stretch : aStretch)
    {
        enclosingLeft = std::min(enclosingLeft, stretch.left);
        enclosingRight = std::max(enclosingRight, stretch.right);
    }
    {
        const std::lock_guard<std::mutex> lock(phaseMutex);
        aToDo.assign(aStretch.begin(), aStretch.end());
        aDone.clear();
        uStepsInFlight = 0;
        uWorkersRunning = 0;
        failure = nullptr;
        putBackFailure = nullptr;
        isAbandoned.store(false);
        isParallel = true;
    }
    pJournal->beginStep(enclosingLeft, enclosingRight);
    std::vector<std::thread> aWorker;
    // Stops the workers and waits for them: each puts back what it holds.
    const auto endPhase = [&](bool isAbandoning) {
        std::unique_lock<std::mutex> lock(phaseMutex);
        if (isAbandoning)
            isAbandoned.store(true);
        phaseChanged.notify_all();
        lock.unlock();
        for (std::thread& worker : aWorker)
            worker.join();
        lock.lock();
        isParallel = false;
    };
    std::vector<StepDone> aCounted;
    try
    {
        for (std::unique_ptr<Lane>& pLane : aLane)
        {
            std::lock_guard<std::mutex> lock(phaseMutex);
            try
            {
                aWorker.emplace_back(&Quicksort::WorkerLoop, this, std::ref(*pLane));
            }
            catch (const std::system_error& error)
            {
                // The system's reason alone (EAGAIN) would not say what
                // failed to start.
                throw std::system_error(error.code(), "cannot start a worker thread of the quicksort");
            }
            ++uWorkersRunning;
        }
        for (bool isOver = false; !isOver;)
        {
            EventPump::pumpEventsNow();
            {
                std::unique_lock<std::mutex> lock(phaseMutex);
                phaseChanged.wait_for(lock, std::chrono::milliseconds(EventPump::PUMP_PERIOD_MS),
                                      [&] { return uWorkersRunning == 0 || !aDone.empty(); });
                aCounted.swap(aDone);
                isOver = uWorkersRunning == 0;
            }
            for (const StepDone& done : aCounted)
                CountStep(done);
            aCounted.clear();
        }
    }
    catch (...)
    {
        endPhase(true);
        if (putBackFailure)
            std::rethrow_exception(putBackFailure);
        throw;
    }
    endPhase(false);
    if (putBackFailure)
        std::rethrow_exception(putBackFailure);
    if (failure)
        std::rethrow_exception(failure);
    pJournal->endStep();
}

// Takes stretches until none is left and no step is under way (a step
// under way may leave more), or until the phase is abandoned. The pieces a
// step leaves go back to the stretches to do, for any worker to take.
void Quicksort::WorkerLoop(Lane& lane)
{
    // The calling thread counts this worker as running before it lets go of
    // the lock this waits for.
    std::unique_lock<std::mutex> lock(phaseMutex);
    while (!isAbandoned.load())
    {
        if (aToDo.empty())
        {
            if (uStepsInFlight == 0)
                break;
            phaseChanged.wait(lock);
            continue;
        }
        // The longest stretch first: the sort ends when its longest chain of
        // steps does, and a long stretch left for last would end it alone.
        std::deque<Stretch>::iterator pLongest = aToDo.begin();
        for (std::deque<Stretch>::iterator p = aToDo.begin(); p != aToDo.end(); ++p)
        {
            if (p->right - p->left > pLongest->right - pLongest->left)
                pLongest = p;
        }
        const Stretch stretch = *pLongest;
        *pLongest = aToDo.back();
        aToDo.pop_back();
        ++uStepsInFlight;
        lock.unlock();
        std::pair<int_fast32_t, int_fast32_t> bounds(0, 0);
        std::exception_ptr stepFailure;
        bool isDone = false;
        try
        {
            bounds = Partition<true>(lane, stretch.left, stretch.right);
            isDone = true;
        }
        catch (const StepAbandoned&)
        {
        }
        catch (...)
        {
            stepFailure = std::current_exception();
        }
        lock.lock();
        --uStepsInFlight;
        try
        {
            if (isDone)
            {
                aDone.push_back(StepDone{stretch, bounds.first, bounds.second});
                const Stretch lower = {stretch.left, bounds.first, stretch.uDepth + 1};
                const Stretch upper = {bounds.second, stretch.right, stretch.uDepth + 1};
                for (const Stretch& piece : {lower, upper})
                {
                    if (piece.right - piece.left > 0)
                        aToDo.push_back(piece);
                }
            }
        }
        catch (...)
        {
            // Wanting memory between steps: every key is in the file.
            stepFailure = std::current_exception();
        }
        if (stepFailure)
        {
            if (!isWhole.load() && !putBackFailure)
                putBackFailure = stepFailure;
            else if (!failure)
                failure = stepFailure;
            isAbandoned.store(true);
        }
        phaseChanged.notify_all();
    }
    --uWorkersRunning;
    phaseChanged.notify_all();
}

// One partition step over left..right. Afterwards i + 1 .. j - 1 hold their
// final keys, every key in left..i is no greater and every key in j..right
// no smaller. Keys strictly outside the band [lowerLimit, upperLimit] go
// straight to their end; the others pass through the area, which hands its
// least or greatest key to the end that has received fewer keys.
template <bool isWorker>
std::pair<int_fast32_t, int_fast32_t> Quicksort::Partition(Lane& lane, int_fast32_t left, int_fast32_t right)
{
    KeyArea& aKey = lane.aKey;
    Bounds bounds = {left, left, right, right};
    Key lowerLimit(KEY_MIN);
    Key upperLimit(KEY_MAX);
    int_fast32_t i = left - 1;
    int_fast32_t j = right + 1;
    bool isReadEnd = true;
    Key auxKey(0);

    seekChecked(lane.lowerReadFile, lane.iLowerReadAt, left, sFileName);
    seekChecked(lane.lowerWriteFile, lane.iLowerWriteAt, left, sFileName);
    // The reader reads ahead, and may hold keys that the writers replace:
    // after the step it is positioned again.
    lane.iLowerReadAt = -1;
    lane.iLowerWriteAt = -1;
    // No buffer needs more room than the stretch has keys.
    const uint32_t uCapacity = uint32_t(std::min<int_fast64_t>(uBufferSize, right - left + 1));
    const uint32_t uTransfer = uint32_t(std::min<int_fast64_t>(TRANSFER_KEYS, right - left + 1));
    // Declared so that they are destroyed upper writer first, lower reader last.
    Buffer lowerReadBuffer(&lane.lowerReadFile, uCapacity);
    Buffer lowerWriteBuffer(&lane.lowerWriteFile, uCapacity);
    // The upper end reads and writes the locked descriptor itself, in
    // positioned blocks: backwards, a stream would seek before each block.
    ReverseBuffer upperReadBuffer(iDescriptor, uint_fast32_t(right), uCapacity);
    ReverseBuffer upperWriteBuffer(iDescriptor, uint_fast32_t(right), uCapacity);
    // What lies below the stretch is no part of this step.
    upperReadBuffer.setReadAheadFloor(uint_fast32_t(left));
    // A read transfer may still fetch keys that the other end reads first,
    // or that a writer replaces: harmless, as a reader hands out only keys of
    // positions no one has read yet, which no one has written either (keys
    // are written only where a key was read), and the step ends where the
    // readers meet. Writes wait in their queues only over positions already
    // read, which no reader hands out again in this step.
    lowerReadBuffer.setTransferSize(uTransfer);
    lowerWriteBuffer.setTransferSize(uTransfer);
    upperReadBuffer.setTransferSize(uTransfer);
    upperWriteBuffer.setTransferSize(uTransfer);
    // Each reader fetches at most half the keys left between the two, so
    // that few keys are read twice where they meet.
    lowerReadBuffer.shareStretch(&bounds.lowerRead, &bounds.upperRead);
    upperReadBuffer.shareStretch(&bounds.lowerRead, &bounds.upperRead);
    // From here on the step may hold keys: an exit in a pump puts them back
    // (a worker's step puts them back itself, at its next safe point).
    const StepInFlight step = {&lane, &lowerWriteBuffer, &upperWriteBuffer, &bounds};
    struct StepGuard
    {
        const StepInFlight** ppStep;
        ~StepGuard()
        {
            if (ppStep != nullptr)
                *ppStep = nullptr;
        }
    } stepGuard = {isWorker ? nullptr : &pStep};
    if (!isWorker)
        pStep = &step;
    // Where the calling thread pumps, a worker looks every CHECK_INTERVAL
    // times whether its phase is abandoned or a stop was asked for.
    uint32_t uSafePointCountdown = EventPump::CHECK_INTERVAL;
    auto pump = [&]() __attribute__((always_inline))
    {
        if (!isWorker)
            EventPump::pumpEvents();
        else if (--uSafePointCountdown == 0)
        {
            uSafePointCountdown = EventPump::CHECK_INTERVAL;
            if (EventPump::isStopRequested())
                throw SortInterrupted();
            if (isAbandoned.load(std::memory_order_relaxed))
                throw StepAbandoned();
        }
    };

    // Inlined by force: called at four places in the loop that moves every
    // key, and as a call it kept the bounds and the key in memory.
    auto readEnd = [&](bool isUpper) __attribute__((always_inline))
    {
        // Every position read was counted into the stretch: a key that is
        // not there is an error, never an old key read again.
        if (isUpper)
        {
            if (!upperReadBuffer.read(auxKey))
                throwInputShrank(sFileName);
            --bounds.upperRead;
            isReadEnd = false;
        }
        else
        {
            if (!lowerReadBuffer.read(auxKey))
                throwInputShrank(sFileName);
            ++bounds.lowerRead;
            isReadEnd = true;
        }
    };

    // Wherever this can throw (a failed transfer, a stop at a pump), no key
    // is in flight: the area holds exactly one key per hole, and a key
    // handed to a writer already counts at its place.
    try
    {
        uint32_t uHeartbeatCountdown = HEARTBEAT_KEYS;
        while (bounds.lowerRead <= bounds.upperRead)
        {
            if (--uHeartbeatCountdown == 0)
            {
                uHeartbeatCountdown = HEARTBEAT_KEYS;
                pJournal->heartbeat();
            }
            if (aKey.size() < uAreaKeys - 1)
            {
                readEnd(isReadEnd);
                aKey.insert(auxKey);
                pump();
                continue;
            }
            // Read where a free, already-read position must be made first.
            if (bounds.upperRead == bounds.upperWrite)
                readEnd(true);
            else if (bounds.lowerRead == bounds.lowerWrite)
                readEnd(false);
            else
                readEnd(isReadEnd);

            // A key outside the band goes to its end. Which end is a coin
            // toss on random keys, so it is chosen without a branch: both
            // writers are offered the key, one takes it.
            // The band test is one unsigned comparison (the limits never
            // cross while the area holds a key): as two, gcc branched on each.
            const bool isUpper = upperLimit.getKey() < auxKey.getKey();
            const bool isLower = auxKey.getKey() < lowerLimit.getKey();
            if (uint16_t(auxKey.getKey() - lowerLimit.getKey()) > uint16_t(upperLimit.getKey() - lowerLimit.getKey()))
            {
                j = selectIf(isUpper, bounds.upperWrite, j);
                bounds.upperWrite -= isUpper;
                i = selectIf(isLower, bounds.lowerWrite, i);
                bounds.lowerWrite += isLower;
                upperWriteBuffer.writeIf(auxKey, isUpper);
                lowerWriteBuffer.writeIf(auxKey, isLower);
                pump();
            }
            else
            {
                aKey.insert(auxKey);
                pump();
                if (bounds.lowerWrite - left < right - bounds.upperWrite)
                {
                    auxKey = ExtractMinorKey(aKey);
                    lowerLimit = auxKey;
                    ++bounds.lowerWrite;
                    lowerWriteBuffer.write(auxKey);
                }
                else
                {
                    auxKey = ExtractGreaterKey(aKey);
                    upperLimit = auxKey;
                    --bounds.upperWrite;
                    upperWriteBuffer.write(auxKey);
                }
                pump();
            }
        }
        // The area holds exactly the keys for lowerWrite .. upperWrite.
        while (bounds.lowerWrite <= bounds.upperWrite && !aKey.empty())
        {
            ++bounds.lowerWrite;
            lowerWriteBuffer.write(ExtractMinorKey(aKey));
            pump();
        }
        upperWriteBuffer.flush();
        lowerWriteBuffer.flush();
        lane.iLowerWriteAt = bounds.lowerWrite;
    }
    catch (...)
    {
        if (!isWorker)
            pStep = nullptr;
        if (!PutBack(lane, lowerWriteBuffer, upperWriteBuffer, bounds))
        {
            isWhole = false;
            throwSystemError(
                "keys held in memory could not be written back: the next use of the file restores "
                "them from its journal");
        }
        throw;
    }
    return std::make_pair(i, j);
}

void Quicksort::HeartbeatAfterTransfer()
{
    Quicksort* const pSort = pRunning.load();
    if (pSort != nullptr && pSort->pJournal != nullptr)
        pSort->pJournal->heartbeat();
}

// exit() runs on the calling thread (from a pump), with the workers, if
// any, inside their steps: the calling thread's own step is put back here,
// the workers put theirs back at their next safe point, and this waits for
// them, so that the file holds every key when the process ends.
void Quicksort::PutBackAtExit()
{
    Quicksort* pSort = pRunning.exchange(nullptr);
    if (pSort == nullptr)
        return;
    bool isPutBack = true;
    if (pSort->pStep != nullptr)
    {
        const StepInFlight& step = *pSort->pStep;
        pSort->pStep = nullptr;
        try
        {
            isPutBack = pSort->PutBack(*step.lane, *step.lowerWriteBuffer, *step.upperWriteBuffer, *step.bounds);
        }
        catch (...)
        {
            isPutBack = false;
        }
    }
    {
        std::unique_lock<std::mutex> lock(pSort->phaseMutex);
        if (pSort->isParallel)
        {
            pSort->isAbandoned.store(true);
            pSort->phaseChanged.notify_all();
            pSort->phaseChanged.wait(lock, [pSort] { return pSort->uWorkersRunning == 0; });
        }
    }
    isPutBack = isPutBack && pSort->isWhole.load();
    // A file that holds every key again needs its journal no more.
    if (isPutBack)
        pSort->pJournal->removeAtExit();
    const char* const sOutcome = isPutBack ? ": the program ended during a sort; every key was put back\n"
                                           : ": the program ended during a sort; the next use of the file "
                                             "restores its keys from its journal\n";
    SignalSafe::write(STDERR_FILENO, pSort->sFileName);
    SignalSafe::write(STDERR_FILENO, sOutcome);
}

// Undoes what a stopped partition step holds in memory: the keys queued in
// the writers go to the places they were counted at (a write-out cut short
// by an exit wrote some of them there already: the same keys again), and
// the area's keys fill the holes the reads left, lowerWrite .. lowerRead - 1
// and upperRead + 1 .. upperWrite. The stretch then holds exactly the keys
// it held before the step, and the file as a whole its original keys.
bool Quicksort::PutBack(Lane& lane, Buffer& lowerWriteBuffer, ReverseBuffer& upperWriteBuffer, const Bounds& bounds)
{
    KeyArea& aKey = lane.aKey;
    std::fstream& lowerWriteFile = lane.lowerWriteFile;
    // While keys are read the holes are lowerWrite .. lowerRead - 1 and
    // upperRead + 1 .. upperWrite. Once every key is read they are one
    // stretch, lowerWrite .. upperWrite, and the area's keys go out from
    // lowerWrite on, past lowerRead: all of them go back there. The counts
    // are differences, signed: bounds that describe no step give a negative
    // one, and nothing is placed.
    const bool isReadOver = bounds.lowerRead > bounds.upperRead;
    const int_fast64_t iLowerHoles =
        isReadOver ? bounds.upperWrite - bounds.lowerWrite + 1 : bounds.lowerRead - bounds.lowerWrite;
    const int_fast64_t iUpperHoles = isReadOver ? 0 : bounds.upperWrite - bounds.upperRead;

    // What already reached the lower stream goes to the file first (the
    // upper writer keeps nothing between its queue and the file).
    lowerWriteFile.clear();
    lowerWriteFile.flush();
    bool isPutBack = !lowerWriteFile.bad() && iLowerHoles >= 0 && iUpperHoles >= 0 &&
                     int_fast64_t(aKey.size()) == iLowerHoles + iUpperHoles;
    if (isPutBack)
    {
        KeyPlacer placer(iDescriptor, lane.aPutBackBlock);
        const key_type* pLowerQueued = lowerWriteBuffer.queuedKeys();
        const size_t uLowerQueued = lowerWriteBuffer.queuedCount();
        placer.moveTo(bounds.lowerWrite - int_fast64_t(uLowerQueued));
        for (size_t i = 0; i < uLowerQueued; ++i)
            placer.put(pLowerQueued[i]);
        // The upper writer's first queued key belongs highest.
        const key_type* pUpperQueued = upperWriteBuffer.queuedKeys();
        placer.moveTo(bounds.upperWrite + 1);
        for (size_t i = upperWriteBuffer.queuedCount(); i > 0; --i)
            placer.put(pUpperQueued[i - 1]);
        placer.moveTo(bounds.lowerWrite);
        for (int_fast64_t i = 0; i < iLowerHoles; ++i)
            placer.put(ExtractMinorKey(aKey).getKey());
        placer.moveTo(bounds.upperRead + 1);
        while (!aKey.empty())
            placer.put(ExtractMinorKey(aKey).getKey());
        isPutBack = placer.finish();
    }
    // Placed or not, they must not be written again as the buffers go.
    lowerWriteBuffer.forgetQueuedKeys();
    upperWriteBuffer.forgetQueuedKeys();
    return isPutBack;
}

Key Quicksort::ExtractMinorKey(KeyArea& aKey)
{
    return aKey.extractLeast();
}

Key Quicksort::ExtractGreaterKey(KeyArea& aKey)
{
    return aKey.extractGreatest();
}
