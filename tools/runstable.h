#ifndef SORTBENCH_RUNSTABLE_H
#define SORTBENCH_RUNSTABLE_H

#include <cstdio>
#include <string>
#include <vector>

#include "jobs/expectedfigures.h"
#include "runtime/runledger.h"
#include "runtime/sortcounters.h"

// The runs on the work files stage by stage, the quicksort's steps by
// depth and the textbook's figures beside them, in English: sort --runs's
// table and compare's runs CSV.
namespace Cli
{
// "input already sorted: 1 run", ...: the words of a note.
const char* noteText(SortJob::Note note);
// "expected: S = 50 keys a chunk, runs ceil(N / S) = 20, ...".
std::string expectedLine(const SortJob::ExpectedFigures& expected);

// The table of the runs (a row per stage and work file) or of the
// partition steps (a row per depth), the expected line and the notes on
// what the sort measured.
void printRuns(FILE* pReport, const RunLedger::Ledger& runs, const SortJob::ExpectedFigures& expected,
               const SortStatistics::Figures& measured);

// One sort of a comparison, for the runs CSV.
struct RunsRow
{
    std::string sFile;
    std::string sMethod;
    SortJob::ExpectedFigures expected;
    RunLedger::Ledger runs;
};
// Where compare --csv PATH puts the runs: PATH with "-runs" before its
// extension (results.csv: results-runs.csv), or after it when it has none.
std::string runsCsvPath(const std::string& sCsvPath);
// A row per stage and work file, or per depth of the quicksort's steps,
// each with its sort's expected figures.
void writeRunsCsv(const std::vector<RunsRow>& aRow, const std::string& sPath);

// A child's ledger through a pipe to its parent; false when it did not go
// through whole.
bool sendLedger(int iDescriptor, const RunLedger::Ledger& runs);
bool receiveLedger(int iDescriptor, RunLedger::Ledger& runs);
}

#endif
