#ifndef SORTBENCH_STANDARDDESCRIPTORS_H
#define SORTBENCH_STANDARDDESCRIPTORS_H

// Every program of the workbench calls this first thing in main: a program
// started with standard input, output or error closed would otherwise hand
// descriptor 0, 1 or 2 to the first file it opens, and a message meant for
// the terminal (a signal handler's, say) would land in the user's key file.
namespace StandardDescriptors
{
// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. False
// when one could not be opened: the program should then stop at once.
bool ensureOpen();
}

#endif
