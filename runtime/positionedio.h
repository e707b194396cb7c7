#ifndef SORTBENCH_POSITIONEDIO_H
#define SORTBENCH_POSITIONEDIO_H

#include <cstddef>
#include <sys/types.h>

// Whole transfers at a file offset (pread, pwrite), retried after a signal
// and after a partial transfer, leaving the descriptor's offset alone. They
// neither allocate nor throw, so a failure path may use them.
namespace PositionedIo
{
// Reads up to uBytes at iOffset: the bytes that arrived, fewer only at the
// end of the file, or -1 with errno set.
ssize_t readAt(int iDescriptor, void* pData, size_t uBytes, off_t iOffset);
// Writes all uBytes at iOffset; false with errno set (EIO for a write that
// makes no progress).
bool writeAt(int iDescriptor, const void* pData, size_t uBytes, off_t iOffset);
}

#endif
