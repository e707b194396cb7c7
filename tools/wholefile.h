#ifndef SORTBENCH_WHOLEFILE_H
#define SORTBENCH_WHOLEFILE_H

#include <string>

// The small files sortbench-cli writes in one go (a CSV, a chart), written
// as a shell redirection would write them (OutputFile::write).
//
// Errors: those of OutputFile::write, which throws std::system_error.
namespace Cli
{
// Writes a whole file as a redirection would.
void writeWhole(const std::string& sPath, const std::string& sContent);
}

#endif
