/*
 * Keeps the record of a sort's runs and partition steps in the current session's ledger, and turns
 * a ledger into bytes and back. Recording goes through a lock, since workers may report together;
 * the other functions reach the ledger without it, so they belong where no worker is recording.
 * toBytes() and fromBytes() walk the same fields in the same order, so a change to one needs the
 * same change in the other.
 */
#include "runtime/runledger.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "runtime/sortsession.h"

namespace RunLedger
{
namespace
{
Ledger& ledger()
{
    return SortSession::current().ledger();
}

// Steps may end on several workers at once.
std::mutex recording;

// The bytes of a ledger: every figure as 8 bytes in this machine's order
// (parent and child are the same program), each list led by its length.
class Writer
{
public:
    void put(uint64_t uValue)
    {
        unsigned char aByte[sizeof uValue];
        std::memcpy(aByte, &uValue, sizeof uValue);
        aOut.insert(aOut.end(), aByte, aByte + sizeof uValue);
    }
    std::vector<unsigned char> aOut;
};

class Reader
{
public:
    explicit Reader(const std::vector<unsigned char>& aBytes) : aIn(aBytes), uAt(0), isWhole(true) {}
    uint64_t get()
    {
        uint64_t uValue = 0;
        // uAt never passes the end, so this subtraction cannot wrap. A short read leaves uAt where
        // it is and clears isWhole for good, so callers may go on reading zeros and ask isDone()
        // once.
        if (aIn.size() - uAt < sizeof uValue)
        {
            isWhole = false;
            return 0;
        }
        std::memcpy(&uValue, aIn.data() + uAt, sizeof uValue);
        uAt += sizeof uValue;
        return uValue;
    }
    // A list length no larger than the bytes left could hold: a damaged
    // length never makes a huge allocation.
    uint64_t getCount(size_t uFieldsEach)
    {
        const uint64_t uCount = get();
        // Dividing the bytes left avoids the overflow that multiplying a damaged count could
        // cause. With 100 bytes left and 6 fields each, 100 / 48 allows 2 entries, so a count of 3
        // is refused.
        if (uCount > (aIn.size() - uAt) / (8 * uFieldsEach))
        {
            isWhole = false;
            return 0;
        }
        return uCount;
    }
    bool isDone() const { return isWhole && uAt == aIn.size(); }

private:
    const std::vector<unsigned char>& aIn;
    size_t uAt;
    bool isWhole;
};

// The 8-byte values each entry takes at least; a stage's third is the length of its file list.
// They must follow the fields that toBytes() puts.
const size_t FILE_FIELDS = 6;
const size_t STAGE_FIELDS = 3;
const size_t DEPTH_FIELDS = 4;
}

void FileRuns::addRun(uint64_t uLength)
{
    if (uLength == 0)
    {
        ++uDummyRuns;
        return;
    }
    // The first run sets the minimum, as the initial 0 would win every comparison; hence uRuns is
    // raised only afterwards. Lengths 5, 0, 3 give 2 runs, 1 dummy, 8 keys, fewest 3, most 5.
    uFewestKeys = uRuns == 0 ? uLength : std::min(uFewestKeys, uLength);
    uMostKeys = std::max(uMostKeys, uLength);
    ++uRuns;
    uKeys += uLength;
}

double FileRuns::averageKeys() const
{
    return uRuns == 0 ? 0.0 : double(uKeys) / double(uRuns);
}

uint64_t StageRuns::runs() const
{
    uint64_t uRuns = 0;
    for (const FileRuns& file : aFile)
        uRuns += file.uRuns;
    return uRuns;
}

uint64_t StageRuns::keys() const
{
    uint64_t uKeys = 0;
    for (const FileRuns& file : aFile)
        uKeys += file.uKeys;
    return uKeys;
}

bool Ledger::isEmpty() const
{
    // The capacity does not count: after beginSort() alone the ledger is still empty.
    return aStage.empty() && aDepth.empty();
}

void reset()
{
    ledger() = Ledger();
}

void beginSort(uint64_t uCapacity)
{
    reset();
    ledger().uCapacity = uCapacity;
}

void addStage(SortProgress::Stage stage, uint64_t uStep, const std::vector<FileRuns>& aFile)
{
    StageRuns runs;
    runs.stage = stage;
    runs.uStep = uStep;
    runs.aFile = aFile;
    // The entry is built before the lock is taken, so other workers wait only for the append.
    const std::lock_guard<std::mutex> lock(recording);
    ledger().aStage.push_back(runs);
}

FileRuns fileRuns(unsigned iFile, const std::deque<uint32_t>& aLength)
{
    FileRuns file;
    file.iFile = iFile;
    for (uint32_t uLength : aLength)
        file.addRun(uLength);
    return file;
}

void addPartitionStep(uint32_t uDepth, uint64_t uKeys, uint64_t uAreaCapacity)
{
    const std::lock_guard<std::mutex> lock(recording);
    Ledger& kept = ledger();
    // Fills the depths up to uDepth, so that an index always equals its depth: a first step at
    // depth 2 also creates depths 0 and 1 with no steps.
    while (kept.aDepth.size() <= uDepth)
    {
        DepthSteps depth;
        depth.uDepth = uint32_t(kept.aDepth.size());
        kept.aDepth.push_back(depth);
    }
    DepthSteps& depth = kept.aDepth[uDepth];
    ++depth.uSteps;
    depth.uKeys += uKeys;
    // Not summed like the keys: the latest step's capacity stands for the depth.
    depth.uAreaCapacity = uAreaCapacity;
}

const Ledger& current()
{
    return ledger();
}

Ledger take()
{
    Ledger taken;
    std::swap(taken, ledger());
    return taken;
}

std::vector<unsigned char> toBytes(const Ledger& from)
{
    Writer out;
    out.put(from.uCapacity);
    out.put(from.aStage.size());
    for (const StageRuns& stage : from.aStage)
    {
        out.put(uint64_t(stage.stage));
        out.put(stage.uStep);
        out.put(stage.aFile.size());
        for (const FileRuns& file : stage.aFile)
        {
            out.put(file.iFile);
            out.put(file.uRuns);
            out.put(file.uDummyRuns);
            out.put(file.uKeys);
            out.put(file.uFewestKeys);
            out.put(file.uMostKeys);
        }
    }
    out.put(from.aDepth.size());
    for (const DepthSteps& depth : from.aDepth)
    {
        out.put(depth.uDepth);
        out.put(depth.uSteps);
        out.put(depth.uKeys);
        out.put(depth.uAreaCapacity);
    }
    return out.aOut;
}

bool fromBytes(const std::vector<unsigned char>& aByte, Ledger& to)
{
    Reader in(aByte);
    Ledger read;
    read.uCapacity = in.get();
    const uint64_t uStages = in.getCount(STAGE_FIELDS);
    for (uint64_t s = 0; s < uStages; ++s)
    {
        StageRuns stage;
        const uint64_t uStage = in.get();
        // Checked before the cast, so that a damaged number never becomes a Stage beyond
        // Partition.
        if (uStage > uint64_t(SortProgress::Stage::Partition))
            return false;
        stage.stage = SortProgress::Stage(uStage);
        stage.uStep = in.get();
        const uint64_t uFiles = in.getCount(FILE_FIELDS);
        for (uint64_t f = 0; f < uFiles; ++f)
        {
            FileRuns file;
            file.iFile = unsigned(in.get());
            file.uRuns = in.get();
            file.uDummyRuns = in.get();
            file.uKeys = in.get();
            file.uFewestKeys = in.get();
            file.uMostKeys = in.get();
            stage.aFile.push_back(file);
        }
        read.aStage.push_back(stage);
    }
    const uint64_t uDepths = in.getCount(DEPTH_FIELDS);
    for (uint64_t d = 0; d < uDepths; ++d)
    {
        DepthSteps depth;
        depth.uDepth = uint32_t(in.get());
        depth.uSteps = in.get();
        depth.uKeys = in.get();
        depth.uAreaCapacity = in.get();
        read.aDepth.push_back(depth);
    }
    // Catches a short read or refused count anywhere above, and bytes left over. The caller's
    // ledger is assigned only after this, so a failure leaves it as it was.
    if (!in.isDone())
        return false;
    to = read;
    return true;
}
}
