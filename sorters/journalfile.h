#ifndef SORTBENCH_JOURNALFILE_H
#define SORTBENCH_JOURNALFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// The quicksort's journal as it lies on disk, shared by the sort that
// writes it (SortJournal, sorters/sortjournal.h) and the recovery that
// reads it (JournalRecovery, sorters/journalrecovery.h): its header, the
// counts, their checksum and the progress record, and the reads of a key
// file both sides make. What each record is for is said in sortjournal.h.
namespace JournalFile
{
const uint32_t VALUE_COUNT = 65536;
const char JOURNAL_SUFFIX[] = ".sortbench-journal";
const char MAGIC[16] = "sortbench-jrnl2";
// The format before the checks of content: recognised, never applied.
const char OLD_MAGIC[16] = "sortbench-jrnl1";
// Keys read or rewritten at a time: 1 MB.
const size_t BLOCK_KEYS = size_t(1) << 19;
const size_t BOOT_ID_BYTES = 40;
// How long after its last heartbeat a sort may still have written the file:
// the heartbeat's period, a write that blocked, the coarse clock's tick.
const int64_t WRITE_AFTER_BEAT_NANOSECONDS = 1000000000;

int64_t nanosecondsOf(int64_t iSeconds, int64_t iNanoseconds);
// The clock the kernel stamps st_ctim with.
int64_t coarseNow();

struct Header
{
    char aMagic[16];
    uint64_t uDevice;
    uint64_t uInode;
    uint64_t uSize;  // of the whole file, in bytes
    uint64_t uKeyCount;
    int64_t iBirthSeconds;
    uint32_t uBirthNanoseconds;
    uint32_t isBirthKnown;
    uint64_t uMostHeld;
    char aBootId[BOOT_ID_BYTES];
};

// Rewritten in place as the sort goes, with a checksum of its own.
struct Progress
{
    enum : uint32_t
    {
        NONE = 0,
        IN_STEP = 1,
        BETWEEN_STEPS = 2
    };
    uint32_t uState;
    uint32_t uPadding;
    int64_t iLeft;
    int64_t iRight;
    // Between steps the file's st_ctim after the last step; in a step the
    // time the sort was last alive.
    int64_t iChangeSeconds;
    int64_t iChangeNanoseconds;
    uint64_t uChecksum;
};

const off_t COUNTS_OFFSET = off_t(sizeof(Header));
const off_t CHECKSUM_OFFSET = COUNTS_OFFSET + off_t(VALUE_COUNT * sizeof(uint32_t));
const off_t PROGRESS_OFFSET = CHECKSUM_OFFSET + off_t(sizeof(uint64_t));
const off_t JOURNAL_SIZE = PROGRESS_OFFSET + off_t(sizeof(Progress));
// The old format's size: a header of 40 bytes, the counts, a checksum.
const off_t OLD_JOURNAL_SIZE = 40 + off_t(VALUE_COUNT * sizeof(uint32_t)) + 8;

// A journal as it lies on disk.
struct Content
{
    Header header;
    std::vector<uint32_t> aCount;
    Progress progress;
};

// FNV-1a over the bytes: enough to tell a whole journal from a torn or
// foreign one (trust comes from the owner and the mode, not from this).
uint64_t checksumOf(const Header& header, const std::vector<uint32_t>& aCount);
uint64_t checksumOf(const Progress& progress);

// Reads exactly uBytes at iOffset; a file shorter than that is an error.
bool readAll(int iDescriptor, void* pData, size_t uBytes, off_t iOffset);
// Counts each key value among the first uKeyCount keys; false (errno set)
// when they cannot all be read. Keys at positions iInFirst..iInLast are
// counted into aInCount as well, when it is given.
bool countKeys(int iDescriptor, uint64_t uKeyCount, std::vector<uint32_t>& aCount,
               std::vector<uint32_t>* pInCount = nullptr, int64_t iInFirst = 0, int64_t iInLast = -1);
// The same count by pieces on up to uThreads threads (the calling one among
// them), for the sort's first read of its range, while nothing else runs.
bool countKeysAtOnce(int iDescriptor, uint64_t uKeyCount, std::vector<uint32_t>& aCount, unsigned uThreads);

// This boot's id, "" where it cannot be read.
std::string bootId();

struct BirthTime
{
    bool isKnown = false;
    int64_t iSeconds = 0;
    uint32_t uNanoseconds = 0;
};
BirthTime birthTimeOf(int iDescriptor);
}

#endif
