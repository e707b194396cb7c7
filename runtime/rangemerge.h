#ifndef SORTBENCH_RANGEMERGE_H
#define SORTBENCH_RANGEMERGE_H

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "runtime/positionedio.h"
#include "runtime/sortcounters.h"
#include "runtime/taskrunner.h"
#include "runtime/workercount.h"

// A merge pass on several threads, split by key value. A pass is a list of
// groups, each merging up to three sorted runs of 16-bit keys on work files
// into one run at a given place of an output file. A large group is cut by
// value into pieces: the piece [iLow, iHigh) takes, from each run, the keys
// from the first one >= iLow up to the first one >= iHigh (found by a search
// with positioned reads), so that a value that several keys share goes whole
// to one piece, in every run alike; it merges them and writes them with
// positioned writes where they land in the merged run, after the keys below
// iLow of every run. Small groups go several to a piece, whole. Each key is
// read once and written once, as on one thread, and the result is the same.
//
// The calling (GUI) thread only waits, pumping events; the workers never
// pump. A stop (thrown by the pump) reaches the workers at their next block:
// nothing they do changes an input run. Keys are counted in IoCount on the
// calling thread as each piece is done.
//
// Errors: a failed read or write on a worker throws std::system_error (its
// errno, a message naming the work file's transfer) on the calling thread,
// once the workers have stopped; so does a run that ends before its keys.
namespace ParallelMerge
{
const unsigned MAX_INPUTS = 3;
// Piece bounds: from LOWEST a piece starts at its runs' starts, up to
// BEYOND it ends at their ends, so that the extreme keys -32768 and 32767
// belong to the first and the last piece like any other.
const int32_t LOWEST = INT16_MIN;
const int32_t BEYOND = int32_t(INT16_MAX) + 1;
// A group is cut into pieces of about this many keys at least: below it, a
// hand-over to a worker costs more than the merge.
const uint64_t PIECE_KEYS = uint64_t(1) << 18;
// Pieces per worker, so that the workers end close together.
const unsigned PIECES_PER_WORKER = 4;

// uCount keys of a file from key position uFirst on, in order.
struct Run
{
    int iDescriptor;
    uint64_t uFirst;
    uint64_t uCount;
};

// Runs merged into one run at key position uOutputFirst of iOutput.
struct Group
{
    Run aInput[MAX_INPUTS];
    unsigned uInputs;
    int iOutput;
    uint64_t uOutputFirst;

    uint64_t keys() const
    {
        uint64_t uKeys = 0;
        for (unsigned i = 0; i < uInputs; ++i)
            uKeys += aInput[i].uCount;
        return uKeys;
    }
};

// The groups [iFirstGroup, iEndGroup), each merged over the values
// [iLow, iHigh) only.
struct Piece
{
    size_t iFirstGroup;
    size_t iEndGroup;
    int32_t iLow;
    int32_t iHigh;
};

namespace detail
{
inline std::system_error transferFailure(int iError, const char* sWhat)
{
    return std::system_error(iError, std::generic_category(), sWhat);
}

// Reads exactly uCount keys at key position uAt.
inline void readKeys(int iDescriptor, int16_t* pKey, uint64_t uCount, uint64_t uAt)
{
    const size_t uBytes = size_t(uCount) * sizeof(int16_t);
    const ssize_t iRead = PositionedIo::readAt(iDescriptor, pKey, uBytes, off_t(uAt * sizeof(int16_t)));
    if (iRead < 0)
        throw transferFailure(errno, "cannot read a work file");
    if (size_t(iRead) != uBytes)
        throw transferFailure(EIO, "a work file ended before its run");
}

inline void writeKeys(int iDescriptor, const int16_t* pKey, uint64_t uCount, uint64_t uAt)
{
    if (!PositionedIo::writeAt(iDescriptor, pKey, size_t(uCount) * sizeof(int16_t), off_t(uAt * sizeof(int16_t))))
        throw transferFailure(errno, "cannot write a work file");
}
}

// The key position of the first key >= iValue in the run (its end when
// there is none), by a binary search of positioned reads.
inline uint64_t lowerBound(const Run& run, int32_t iValue)
{
    if (iValue <= LOWEST)
        return run.uFirst;
    uint64_t uLow = run.uFirst;
    uint64_t uHigh = run.uFirst + run.uCount;
    if (iValue >= BEYOND)
        return uHigh;
    while (uLow < uHigh)
    {
        const uint64_t uMiddle = uLow + (uHigh - uLow) / 2;
        int16_t key;
        detail::readKeys(run.iDescriptor, &key, 1, uMiddle);
        if (key < iValue)
            uLow = uMiddle + 1;
        else
            uHigh = uMiddle;
    }
    return uLow;
}

// Value bounds that cut the group into about uPieces pieces of equal keys:
// the quantiles of a sample of every run, each sample standing for its
// run's share. Increasing, each above LOWEST; fewer where values repeat.
inline std::vector<int32_t> boundariesOf(const Group& group, unsigned uPieces)
{
    const uint64_t SAMPLES_PER_PIECE = 8;
    struct Sample
    {
        int32_t iValue;
        double weight;
    };
    std::vector<Sample> aSample;
    double total = 0;
    for (unsigned i = 0; i < group.uInputs; ++i)
    {
        const Run& run = group.aInput[i];
        const uint64_t uSamples = std::min<uint64_t>(run.uCount, SAMPLES_PER_PIECE * uPieces);
        for (uint64_t j = 0; j < uSamples; ++j)
        {
            int16_t key;
            detail::readKeys(run.iDescriptor, &key, 1, run.uFirst + run.uCount * (2 * j + 1) / (2 * uSamples));
            aSample.push_back(Sample{key, double(run.uCount) / double(uSamples)});
        }
        total += double(run.uCount);
    }
    std::sort(aSample.begin(), aSample.end(),
              [](const Sample& sample0, const Sample& sample1) { return sample0.iValue < sample1.iValue; });
    std::vector<int32_t> aBoundary;
    double below = 0;
    unsigned uNext = 1;
    for (const Sample& sample : aSample)
    {
        if (uNext == uPieces)
            break;
        // Keys below this sample's value go to the pieces before it.
        if (below >= total * uNext / uPieces)
        {
            if (sample.iValue > LOWEST && (aBoundary.empty() || sample.iValue > aBoundary.back()))
                aBoundary.push_back(sample.iValue);
            while (uNext < uPieces && below >= total * uNext / uPieces)
                ++uNext;
        }
        below += sample.weight;
    }
    return aBoundary;
}

// The pieces of a pass for uWorkers: groups of fewer than 2 uPieceKeys
// keys go whole, several to a piece of about uPieceKeys; a larger one is
// cut by value into pieces of at least uPieceKeys, at most
// PIECES_PER_WORKER a worker.
inline std::vector<Piece> planPieces(const std::vector<Group>& aGroup, unsigned uWorkers,
                                     uint64_t uPieceKeys = PIECE_KEYS)
{
    std::vector<Piece> aPiece;
    uint64_t uBatchKeys = 0;
    for (size_t g = 0; g < aGroup.size(); ++g)
    {
        const uint64_t uKeys = aGroup[g].keys();
        if (uKeys < 2 * uPieceKeys)
        {
            if (uBatchKeys != 0 && aPiece.back().iEndGroup == g && uBatchKeys < uPieceKeys)
                ++aPiece.back().iEndGroup;
            else
            {
                aPiece.push_back(Piece{g, g + 1, LOWEST, BEYOND});
                uBatchKeys = 0;
            }
            uBatchKeys += uKeys;
            continue;
        }
        uBatchKeys = 0;
        const unsigned uPieces =
            unsigned(std::min<uint64_t>(uKeys / uPieceKeys, uint64_t(uWorkers) * PIECES_PER_WORKER));
        int32_t iLow = LOWEST;
        for (int32_t iBoundary : boundariesOf(aGroup[g], std::max(uPieces, 1u)))
        {
            aPiece.push_back(Piece{g, g + 1, iLow, iBoundary});
            iLow = iBoundary;
        }
        aPiece.push_back(Piece{g, g + 1, iLow, BEYOND});
    }
    return aPiece;
}

// One worker's buffers, and its merge of one group over a value range.
class PieceMerger
{
public:
    // The bytes one key of uBufferKeys takes: an input window of 32-bit
    // keys for each input, the block read into it and the output block.
    static const size_t BYTES_PER_BUFFER_KEY = MAX_INPUTS * sizeof(int32_t) + 2 * sizeof(int16_t);

    explicit PieceMerger(size_t uKeys)
        : uBufferKeys(uKeys), aWindowKeys(new int32_t[MAX_INPUTS * (uKeys + 1)]), aReadBlock(new int16_t[uKeys]),
          aOutput(new int16_t[uKeys])
    {
    }

    // Merges the group's keys in [iLow, iHigh) to their place in the
    // output, uMerged keys; stops early (false) at its next block once
    // either flag is set.
    bool merge(const Group& group, int32_t iLow, int32_t iHigh, const std::atomic<bool>& isAbandoned,
               const std::atomic<bool>& isFailed, uint64_t& uMerged)
    {
        const auto isStopping = [&] {
            return isAbandoned.load(std::memory_order_relaxed) || isFailed.load(std::memory_order_acquire);
        };
        // Input windows: keys widened to 32 bits, so that a run read to its
        // end can end in a key above every 16-bit one, which the merge never
        // takes; an input with no keys is such an end at once.
        const int32_t END = INT32_MAX;
        struct Input
        {
            int32_t* pKey;
            size_t uHead;
            size_t uCount;
            uint64_t uNext;  // the next key position to read
            uint64_t uEnd;
            int iDescriptor;
        };
        Input aInput[MAX_INPUTS];
        uint64_t uOutputAt = group.uOutputFirst;
        uint64_t uLeft = 0;
        for (unsigned i = 0; i < MAX_INPUTS; ++i)
        {
            Input& input = aInput[i];
            input.pKey = aWindowKeys.get() + i * (uBufferKeys + 1);
            input.uHead = 0;
            input.uCount = 0;
            input.uNext = input.uEnd = 0;
            input.iDescriptor = -1;
            if (i < group.uInputs)
            {
                const Run& run = group.aInput[i];
                input.uNext = lowerBound(run, iLow);
                input.uEnd = lowerBound(run, iHigh);
                input.iDescriptor = run.iDescriptor;
                uOutputAt += input.uNext - run.uFirst;
                uLeft += input.uEnd - input.uNext;
            }
            input.pKey[0] = END;
        }
        uMerged = uLeft;
        // An input whose window runs low is topped up, its keys kept, so
        // that each round of the merge runs long.
        const size_t uLowWater = std::max<size_t>(uBufferKeys / 8, 1);
        size_t uFilled = 0;
        while (uLeft != 0)
        {
            if (isStopping())
                return false;
            size_t uSteps = std::min<uint64_t>(uBufferKeys - uFilled, uLeft);
            for (Input& input : aInput)
            {
                size_t uHeld = input.uCount - input.uHead;
                if (input.uNext != input.uEnd && uHeld < uLowWater)
                {
                    std::memmove(input.pKey, input.pKey + input.uHead, uHeld * sizeof(int32_t));
                    const size_t uRead = size_t(std::min<uint64_t>(uBufferKeys - uHeld, input.uEnd - input.uNext));
                    detail::readKeys(input.iDescriptor, aReadBlock.get(), uRead, input.uNext);
                    std::copy(aReadBlock.get(), aReadBlock.get() + uRead, input.pKey + uHeld);
                    input.uNext += uRead;
                    input.uHead = 0;
                    input.uCount = uHeld + uRead;
                    uHeld = input.uCount;
                    if (input.uNext == input.uEnd)
                        input.pKey[input.uCount] = END;
                }
                // Only a window with more of its run to come bounds the
                // round; one at its run's end stops at END.
                if (input.uNext != input.uEnd)
                    uSteps = std::min(uSteps, uHeld);
            }
            const int32_t* p0 = aInput[0].pKey + aInput[0].uHead;
            const int32_t* p1 = aInput[1].pKey + aInput[1].uHead;
            const int32_t* p2 = aInput[2].pKey + aInput[2].uHead;
            int16_t* pOut = aOutput.get() + uFilled;
            // No branch on the keys: of random keys, a branch on which
            // input is least would mispredict every other key.
            for (size_t s = 0; s < uSteps; ++s)
            {
                const int32_t key0 = *p0;
                const int32_t key1 = *p1;
                const int32_t key2 = *p2;
                const bool isOne = key1 < key0;
                const int32_t least01 = isOne ? key1 : key0;
                const bool isTwo = key2 < least01;
                pOut[s] = int16_t(isTwo ? key2 : least01);
                p0 += !(isOne | isTwo);
                p1 += isOne & !isTwo;
                p2 += isTwo;
            }
            aInput[0].uHead = size_t(p0 - aInput[0].pKey);
            aInput[1].uHead = size_t(p1 - aInput[1].pKey);
            aInput[2].uHead = size_t(p2 - aInput[2].pKey);
            uFilled += uSteps;
            uLeft -= uSteps;
            if (uFilled == uBufferKeys || uLeft == 0)
            {
                if (isStopping())
                    return false;
                detail::writeKeys(group.iOutput, aOutput.get(), uFilled, uOutputAt);
                uOutputAt += uFilled;
                uFilled = 0;
            }
        }
        return true;
    }

private:
    size_t uBufferKeys;
    std::unique_ptr<int32_t[]> aWindowKeys;  // MAX_INPUTS windows of uBufferKeys + 1 (the end)
    std::unique_ptr<int16_t[]> aReadBlock;
    std::unique_ptr<int16_t[]> aOutput;
};

// Merges the pieces on the workers, in the memory uBufferBytes (what the
// pass's buffers take on one thread), shared out between the workers;
// never less than MIN_BUFFER_KEYS a buffer, the floor of a transfer worth
// its system call.
inline void mergePieces(const std::vector<Group>& aGroup, const std::vector<Piece>& aPiece, uint64_t uBufferBytes)
{
    const size_t MIN_BUFFER_KEYS = 1024;
    // A window well inside a core's own cache merges faster than a larger one.
    const size_t MAX_BUFFER_KEYS = size_t(1) << 16;
    if (aPiece.empty())
        return;
    const unsigned uWorkers = unsigned(std::min<size_t>(ParallelSort::workerCount(), aPiece.size()));
    const size_t uBufferKeys = std::max(
        MIN_BUFFER_KEYS,
        std::min<size_t>(MAX_BUFFER_KEYS, size_t(uBufferBytes / (PieceMerger::BYTES_PER_BUFFER_KEY * uWorkers))));

    std::vector<std::unique_ptr<PieceMerger> > aIdle;
    for (unsigned w = 0; w < uWorkers; ++w)
        aIdle.emplace_back(new PieceMerger(uBufferKeys));
    std::mutex mutex;  // guards aIdle and failure
    std::exception_ptr failure;
    // Set once a piece failed: the other workers drop their pieces. A stop
    // sets the runner's own isAbandoned.
    std::atomic<bool> isFailed(false);
    std::atomic<bool> isAbandoned(false);
    std::vector<uint64_t> aMerged(aPiece.size(), 0);
    std::vector<char> aComplete(aPiece.size(), 0);

    ParallelSort::detail::runTasks(
        aPiece.size(),
        [&](size_t i) {
            std::unique_ptr<PieceMerger> merger;
            {
                std::lock_guard<std::mutex> lock(mutex);
                merger = std::move(aIdle.back());
                aIdle.pop_back();
            }
            try
            {
                const Piece& piece = aPiece[i];
                bool isComplete = true;
                for (size_t g = piece.iFirstGroup; g < piece.iEndGroup && isComplete; ++g)
                {
                    uint64_t uMerged = 0;
                    isComplete = merger->merge(aGroup[g], piece.iLow, piece.iHigh, isAbandoned, isFailed, uMerged);
                    aMerged[i] += uMerged;
                }
                aComplete[i] = isComplete;
            }
            catch (...)
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                isFailed.store(true, std::memory_order_release);
            }
            std::lock_guard<std::mutex> lock(mutex);
            aIdle.push_back(std::move(merger));
        },
        [&](size_t i) {
            if (!aComplete[i])
            {
                // Only a failure leaves a piece undone while the pass goes on.
                std::lock_guard<std::mutex> lock(mutex);
                if (failure)
                    std::rethrow_exception(failure);
                throw std::logic_error("a merge piece was left undone");
            }
            IoCount::addRead(aMerged[i]);
            IoCount::addWritten(aMerged[i]);
        },
        isAbandoned, "cannot start a worker thread of the merge");
}

// The whole pass on workerCount() workers.
inline void mergeGroups(const std::vector<Group>& aGroup, uint64_t uBufferBytes)
{
    mergePieces(aGroup, planPieces(aGroup, ParallelSort::workerCount()), uBufferBytes);
}
}

#endif
