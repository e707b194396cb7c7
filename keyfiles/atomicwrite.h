#ifndef ATOMICWRITE_H
#define ATOMICWRITE_H

#include <functional>
#include <string>

// Writes a file whole or not at all: the content goes to a fresh temporary
// file beside the target, which is renamed onto the target only when every
// write and the close succeeded. A file it replaces keeps its permission
// bits; a new one gets the usual ones (0666 less the umask). On failure the
// temporary file is removed, the target is as it was, and sError says why.
//
// writeContent writes to the descriptor it is given and returns false (with
// errno set) when a write fails.
bool writeAtomically(const std::string& sPath, const std::function<bool(int)>& writeContent, std::string& sError);

// Writes every byte of a buffer to a descriptor; false (errno set) on failure.
bool writeAll(int iDescriptor, const void* pData, size_t uBytes);

#endif
