#ifndef SORTBENCH_RECOVERYWORDS_H
#define SORTBENCH_RECOVERYWORDS_H

#include <string>

#include "sorters/journalrecovery.h"

// How sortbench-cli words why a journal is left alone or an action on it
// failed: one line, without the file's name in front.
namespace Cli
{
// sFile and sJournal as the line names them.
std::string reasonText(const JournalRecovery::Reason& reason, const std::string& sFile, const std::string& sJournal);
}

#endif
