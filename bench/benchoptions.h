#ifndef SORTBENCH_BENCHOPTIONS_H
#define SORTBENCH_BENCHOPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "jobs/sortjob.h"

// The bench's settings and the command line that gives them, with its
// --help.
//
// Errors: an option that cannot be obeyed is a usage error
// (CommandLine::Parser::fail: one line, status 2), before anything is made.
namespace Bench
{
struct Options
{
    std::vector<SortJob::Method> aMethod;
    uint64_t uKeyCount = 100000000;
    uint32_t uMemorySize = SortJob::MEMORY_100MB;
    uint32_t uBufferSize = 8192;
    std::string sDistribution = "random";
    uint64_t uSeed = 1;
    std::string sDirectory;  // empty: a private temporary folder
    bool isStxxl = false;
    bool isStdSort = false;
    bool isPumpOverhead = false;
    bool isStall = false;
    uint64_t uCacheLimit = 0;  // page cache left to each timed part; 0: no limit
    unsigned uThreads = 1;     // the methods' workers and STXXL's threads, as allowed
    unsigned uRepeat = 3;      // runs of each timed part
};

// The options from the arguments' very bytes.
Options parse(int argc, char** argv);
}

#endif
