#ifndef SORTBENCH_KEYFILEMAKER_H
#define SORTBENCH_KEYFILEMAKER_H

#include <cstdint>
#include <functional>
#include <string>

#include "keys/keygenerator.h"

// Makes a key file for the window, from the generator the tools use: the
// file at its path is whole or is not there. The keys go to a fresh
// temporary file beside it, which is synced, closed and only then renamed
// onto the path, and the folder is synced after the rename; a replaced file
// keeps its permission bits, a new one gets 0666 less the umask. A path
// that is a link is written where the link leads.
//
// Errors: a failure throws std::system_error with its errno, after the
// temporary file is removed; the old file, if any, stays as it was. A
// folder that could not be synced after the rename throws
// Durability::FolderNotSynced: the file is in place and whole, but its
// name may not survive a power cut.
namespace KeyFileMaker
{
// Keys written per block, and so per call of the progress callback.
const uint64_t BLOCK_KEYS = 1 << 16;

// Told the keys written so far after every block; false stops the work.
typedef std::function<bool(uint64_t uKeysWritten)> Progress;

enum class Result
{
    Written,
    Cancelled  // the progress said stop: nothing was left behind
};

Result write(const std::string& sPath, uint64_t uKeyCount, KeyGenerator::Distribution distribution, uint64_t uSeed,
             const Progress& progress = Progress());
}

#endif
