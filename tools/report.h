#ifndef SORTBENCH_REPORT_H
#define SORTBENCH_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/sortcounters.h"
#include "tools/clishared.h"

// A comparison's results: the table on standard output, the CSV rows and
// the gnuplot chart.
namespace Cli
{
// One method on one file, measured.
struct Row
{
    std::string sFile;
    std::string sMethod;
    uint32_t uKeyCount;  // the keys the sorter sorted
    double seconds;      // the sorting time, its syncs not counted (see figures)
    long uPeakKib;
    bool isVerified;
    SortStatistics::Figures figures;
};

void printTableHeader();
// Prints a row and flushes it at once.
void printTableRow(const Row& row);
void writeCsv(const std::vector<Row>& aRow, const std::string& sPath);

bool hasGnuplot();
// Draws elapsed seconds per method, one cluster of bars per file, labelled
// with the file names as given and titled with the settings. gnuplot runs
// without a shell, in a private directory on fixed file names; the names
// reach its script only as string constants.
void plot(const std::vector<Row>& aRow, const Settings& settings);
}

#endif
