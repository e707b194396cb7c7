#ifndef SORTBENCH_CLIREFUSALS_H
#define SORTBENCH_CLIREFUSALS_H

#include <cstdint>
#include <string>

#include "jobs/sortjob.h"
#include "tools/clioptions.h"

// What sortbench-cli refuses before any sort runs: the window's refusals
// of a file and of a buffer setting, in English, an output path that
// cannot be written, and a file whose keys cannot be counted.
//
// Errors: each refusal fails the command (Cli::Failure, status 2) with one
// line that names the file or the option and the reason.
namespace Cli
{
// The window's refusals, in English.
void requireUsable(SortJob::Problem problem, const std::string& sFileName);
// The window's limits on the buffer setting.
void requireBufferSetting(const Settings& settings);
// Refuses, before any sort runs, an output path that cannot be written.
void requireCreatable(const std::string& sPath, const char* sOption);

// The keys of PERCENT of a file; a size that cannot be read fails with
// the reason, before any work (a refusal).
uint32_t keyCountOf(const std::string& sFileName, double percent);
}

#endif
