#ifndef SORTBENCH_BENCHFILES_H
#define SORTBENCH_BENCHFILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "bench/benchoptions.h"
#include "keyfiles/keyfile.h"

// The folder the bench works in and the files it makes there: the key file
// it generates, the copies its parts sort, their results; their writeback
// before each timed run, and their removal at the end.
//
// Errors: a folder that cannot be entered, a key file that cannot be made
// or a file that cannot be synced fails the bench (Bench::fail).
namespace Bench
{
// Every file the bench may make in its folder: its key files, a merge's
// result and work files, and STXXL's disk and logs.
std::vector<std::string> privateFileNames();

// The folder the bench works in: a private temporary one unless --dir
// names one, entered; returns the private folder's path, or "" for --dir.
std::string enterWorkFolder(const Options& options);
// Removes every file the bench may have made, and then the private folder
// (sPrivateFolder, from enterWorkFolder) if there is one.
void leaveWorkFolder(const std::string& sPrivateFolder);

// The key file input.bin, made by sortbench-keys with the options' count,
// distribution and seed.
void generate(const Options& options);

// Writes back what the steps before a timed run left dirty: the input's
// fresh copy, the last method's result and work files. That writeback
// would otherwise land in the next run's time, a method's but not STXXL's,
// which reads the input itself (bench/results/RESULTS.md says how much it
// was on a small machine).
//
// Out of the cache, the bench's files are then dropped from the page cache
// too (clean after the sync), so that every part reads them from storage.
void settleDirtyPages(const Options& options);
// Writes the file's data back to storage: out of the cache every time runs
// until its result is on storage.
void syncFile(const char* sName);

// The sorted result holds exactly the input's keys, in order.
bool verify(const std::string& sResult, const KeyFile::Histogram& inputCounts, uint64_t uKeyCount);
}

#endif
