#ifndef SORTBENCH_SIGNALSAFEWRITE_H
#define SORTBENCH_SIGNALSAFEWRITE_H

#include <cstddef>

// The one way a signal handler or an exit handler of the program writes: a
// line to the terminal, a byte to a wake-up pipe. Only async-signal-safe
// calls, errno as the interrupted code left it, and no result: such a
// handler has nobody to tell that a write failed (a full wake-up pipe
// already holds a wake-up; a closed terminal hears nothing anyway).
namespace SignalSafe
{
// Writes the bytes, as many as the descriptor takes; an interrupted write
// goes on, any other failure ends it.
void write(int iDescriptor, const void* pBytes, size_t uCount);
// The same for a text ending in '\0'.
void write(int iDescriptor, const char* sText);
}

#endif
