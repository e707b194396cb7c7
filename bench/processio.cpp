/*
 * Parses /proc/self/io into a snapshot of counters; subtracting an earlier snapshot from a later
 * one gives the I/O of the stretch between them.
 */
#include "bench/processio.h"

#include <cstdio>
#include <cstring>

namespace ProcessIo
{
uint64_t Counters::writtenBytes() const
{
    // The subtraction is unsigned: 4096 written and 8192 cancelled would wrap to a huge count, so
    // this gives 0.
    return uWriteBytes > uCancelledBytes ? uWriteBytes - uCancelledBytes : 0;
}

Counters operator-(const Counters& after, const Counters& before)
{
    Counters difference;
    difference.uReadBytes = after.uReadBytes - before.uReadBytes;
    difference.uWriteBytes = after.uWriteBytes - before.uWriteBytes;
    difference.uCancelledBytes = after.uCancelledBytes - before.uCancelledBytes;
    difference.uReadCalls = after.uReadCalls - before.uReadCalls;
    difference.uWriteCalls = after.uWriteCalls - before.uWriteCalls;
    return difference;
}

bool read(Counters& counters)
{
    // A plain read(2) through stdio, once: the reading itself adds one
    // read call to syscr and nothing to the byte counts.
    std::FILE* pFile = std::fopen("/proc/self/io", "r");
    if (!pFile)
        return false;
    struct Field
    {
        const char* sName;
        uint64_t* pValue;
    };
    // The pointers lead straight into the caller's counters, so a failed read may leave some of
    // them changed.
    const Field aField[] = {{"read_bytes", &counters.uReadBytes},
                            {"write_bytes", &counters.uWriteBytes},
                            {"cancelled_write_bytes", &counters.uCancelledBytes},
                            {"syscr", &counters.uReadCalls},
                            {"syscw", &counters.uWriteCalls}};
    unsigned uFound = 0;
    char sName[64];
    unsigned long long uValue = 0;
    // The width 63 leaves room for the terminator, and the trailing newline skips whitespace so
    // that the next name starts at its first letter.
    while (std::fscanf(pFile, "%63[^:]: %llu\n", sName, &uValue) == 2)
    {
        for (const Field& field : aField)
        {
            if (std::strcmp(sName, field.sName) == 0)
            {
                *field.pValue = uValue;
                ++uFound;
            }
        }
    }
    std::fclose(pFile);
    // Names outside the table are passed over, but all five in it must turn up.
    return uFound == sizeof aField / sizeof aField[0];
}
}
