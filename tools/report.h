#ifndef SORTBENCH_REPORT_H
#define SORTBENCH_REPORT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/sortcounters.h"
#include "tools/clioptions.h"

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
    double firstStageSeconds;   // run generation, or the quicksort's first partition step
    double laterStagesSeconds;  // every stage after the first
};

// The table goes to pTable: standard output, or standard error when the
// CSV or the chart goes to standard output.
void printTableHeader(FILE* pTable);
// Prints a row and flushes it at once.
void printTableRow(const Row& row, FILE* pTable);
void writeCsv(const std::vector<Row>& aRow, const std::string& sPath);

bool hasGnuplot();
// Refuses, before any sort, a chart whose name asks for a type it is not
// drawn in: PNG for a name ending .png, SVG for .svg, and PNG for a
// descriptor (-, /dev/stdout).
void requireChartName(const std::string& sPath);
// Draws two panels side by side, elapsed seconds and keys moved per key
// (moved/N) per method, one cluster of bars per file, labelled with the
// file names as given where they fit under their bars, else numbered with
// the names listed by number under the panels, each method in its own
// colour, the legend outside the bars, titled with the settings; the chart
// grows with the files so that no label overlaps another. gnuplot runs
// without a shell, in a private directory on fixed file names; the names
// reach its script only as string constants.
void plot(const std::vector<Row>& aRow, const Settings& settings);
}

#endif
