#ifndef SORTBENCH_RECOVERYTEXTS_H
#define SORTBENCH_RECOVERYTEXTS_H

#include <QString>

#include "sorters/journalrecovery.h"

// The window's words for why a journal is left alone, or why an action on
// it failed: one sentence, for the dialogs of MainWindow::settleJournal.
namespace RecoveryTexts
{
QString reasonText(const JournalRecovery::Reason& reason, const QString& sFile, const QString& sJournal);
}

#endif
