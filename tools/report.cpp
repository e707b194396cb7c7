#include "tools/report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "cmdline/commandline.h"
#include "jobs/sortjob.h"
#include "keyfiles/outputfile.h"
#include "runtime/csvfield.h"
#include "tools/childprocess.h"
#include "tools/clifailure.h"
#include "tools/numberformat.h"
#include "tools/privatedirectory.h"
#include "tools/wholefile.h"

namespace Cli
{
namespace
{
// A gnuplot string expression that reads back as exactly sText, so that
// a file name of any bytes stays itself and is never taken as gnuplot
// code: in single quotes, where gnuplot runs no `command` and expands no
// @macro and only a doubled quote stands for a quote; a control character,
// which single quotes cannot hold, joins them as an octal escape in double
// quotes ('a' . "\012" . 'b'). The terminal is noenhanced, so ^ _ { } @ &
// print as themselves.
std::string gnuplotString(const std::string& sText)
{
    std::string sExpression = "'";
    for (char c : sText)
    {
        const unsigned char uByte = static_cast<unsigned char>(c);
        if (c == '\'')
            sExpression += "''";
        else if (uByte < 0x20 || uByte == 0x7f)
        {
            char sOctal[16];
            std::snprintf(sOctal, sizeof sOctal, "' . \"\\%03o\" . '", unsigned(uByte));
            sExpression += sOctal;
        }
        else
            sExpression += c;
    }
    return sExpression + "'";
}

// A row's runs, merge passes (phases for the polyphase) and partition
// steps, each in a column of its own: a merge takes no steps, the quicksort
// makes no runs and no passes. sNone stands where a figure does not apply.
struct MethodFigures
{
    std::string sRuns;
    std::string sPasses;
    std::string sSteps;
};

MethodFigures methodFigures(const Row& row, const std::string& sNone)
{
    // A name the table does not know counts as a merge's.
    SortJob::Method method = SortJob::Method::Multiway;
    SortJob::parseMethod(row.sMethod, method);
    const SortJob::MethodRow& methodRow = SortJob::methodRow(method);
    const bool isPartition = methodRow.stepStage == SortProgress::Stage::Partition;
    const bool isMerging = methodRow.stepStage != SortProgress::Stage::None && !isPartition;
    const std::string sRuns = std::to_string(row.figures.uInitialRuns);
    const std::string sPasses = std::to_string(row.figures.uPasses);
    return MethodFigures{methodRow.isMakingRuns ? sRuns : sNone, isMerging ? sPasses : sNone,
                         isPartition ? sPasses : sNone};
}

// "20000000 keys" when every file gave the same count, else the range.
std::string keysText(const std::vector<Row>& aRow)
{
    if (aRow.empty())
        return "no keys";
    uint32_t uLeast = aRow.front().uKeyCount;
    uint32_t uMost = uLeast;
    for (const Row& row : aRow)
    {
        uLeast = std::min(uLeast, row.uKeyCount);
        uMost = std::max(uMost, row.uKeyCount);
    }
    return uLeast == uMost ? groupedKeyCount(uLeast) : grouped(uLeast) + " to " + grouped(uMost) + " keys";
}

}

void printTableHeader(FILE* pTable)
{
    std::fprintf(pTable, "%-24s %-12s %14s %12s %8s %8s %16s %12s %8s %8s %8s %8s  %s\n", "file", "method", "keys",
                 "elapsed s", "sync s", "check s", "keys/s", "peak MiB", "runs", "passes", "steps", "moved/N",
                 "result");
}

void printTableRow(const Row& row, FILE* pTable)
{
    // Digits grouped by threes read at a glance; the CSV keeps them plain.
    const MethodFigures figures = methodFigures(row, "-");
    std::fprintf(pTable, "%-24s %-12s %14s %12.3f %8.3f %8.3f %16s %12.1f %8s %8s %8s %8.2f  %s\n", row.sFile.c_str(),
                 row.sMethod.c_str(), grouped(row.uKeyCount).c_str(), row.seconds, SortJob::syncSeconds(row.figures),
                 SortJob::checkSeconds(row.figures),
                 grouped(uint64_t(row.uKeyCount / std::max(row.seconds, 1e-9) + 0.5)).c_str(), row.uPeakKib / 1024.0,
                 figures.sRuns.c_str(), figures.sPasses.c_str(), figures.sSteps.c_str(),
                 SortJob::movedPerKey(row.figures, row.uKeyCount), row.isVerified ? "verified" : "FAILED");
    if (pTable == stdout)
        CommandLine::flushStandardOutput();
    else
        std::fflush(pTable);
}

void writeCsv(const std::vector<Row>& aRow, const std::string& sPath)
{
    std::ostringstream csv;
    csv << "file,method,keys,elapsed_s,sync_s,keys_per_s,peak_memory_kib,runs,passes,steps,moved_per_key,verified,"
           "first_stage_s,later_stages_s,check_s\n";
    for (const Row& row : aRow)
    {
        const std::string sMoved = fixed(SortJob::movedPerKey(row.figures, row.uKeyCount), 3);
        const MethodFigures figures = methodFigures(row, "");
        csv << csvField(row.sFile) << ',' << csvField(row.sMethod) << ',' << row.uKeyCount << ',' << row.seconds << ','
            << SortJob::syncSeconds(row.figures) << ',' << formatRate(row.uKeyCount / std::max(row.seconds, 1e-9))
            << ',' << row.uPeakKib << ',' << figures.sRuns << ',' << figures.sPasses << ',' << figures.sSteps << ','
            << sMoved << ',' << (row.isVerified ? "yes" : "no") << ',' << row.firstStageSeconds << ','
            << row.laterStagesSeconds << ',' << SortJob::checkSeconds(row.figures) << '\n';
    }
    writeWhole(sPath, csv.str());
}

bool hasGnuplot()
{
    return runProgram({"gnuplot", "--version"}, "");
}

namespace
{
bool endsWith(const std::string& sText, const std::string& sEnd)
{
    if (sText.size() < sEnd.size())
        return false;
    for (size_t i = 0; i < sEnd.size(); ++i)
    {
        if (std::tolower(static_cast<unsigned char>(sText[sText.size() - sEnd.size() + i])) != sEnd[i])
            return false;
    }
    return true;
}

bool isSvgName(const std::string& sPath)
{
    return endsWith(sPath, ".svg");
}

// Where a chart's parts go, in pixels, so that its labels never overlap:
// the file names stand under their bars while each fits its cluster's
// width; otherwise the clusters are numbered and the names listed under
// the panels by number, in as many columns as the longest one allows.
struct ChartLayout
{
    // Wide enough for every bar, at least 1100 × 560.
    unsigned uWidth;
    unsigned uHeight;
    unsigned uPanelWidth;
    bool isNumbered;
    unsigned uKeyColumns;
    unsigned uKeyRows;

    // A character of the chart's font, generously: the labels are
    // measured by their bytes, so a wide glyph still fits.
    static const unsigned CHARACTER_WIDTH = 10;
    static const unsigned LEFT_MARGIN = 95;  // the axis's tics and its label
    static const unsigned GAP = 95;          // the second panel's tics and label
    static const unsigned LEGEND_WIDTH = 180;
    static const unsigned TOP_MARGIN = 100;  // the title's two lines and the panel's
    static const unsigned BOTTOM_MARGIN = 67;
    static const unsigned KEY_ROW_HEIGHT = 20;
    static const unsigned KEY_SIDE_MARGIN = 40;
    static const unsigned KEY_BOTTOM_MARGIN = 10;

    ChartLayout(const std::vector<std::string>& aName, size_t uMethodCount)
    {
        const size_t uFileCount = std::max<size_t>(aName.size(), 1);
        // Room for each bar and a gap of one bar between the clusters.
        const unsigned uBarWidth = 9;
        uPanelWidth = std::max<unsigned>(365, unsigned(uFileCount * (uMethodCount + 1) * uBarWidth));
        uWidth = LEFT_MARGIN + uPanelWidth + GAP + uPanelWidth + LEGEND_WIDTH;
        size_t uLongest = 0;
        for (const std::string& sName : aName)
            uLongest = std::max(uLongest, sName.size());
        isNumbered = uLongest * CHARACTER_WIDTH + 6 > uPanelWidth / uFileCount;
        // An entry of the key: its number, two spaces and the name.
        const size_t uEntryWidth = (std::to_string(uFileCount).size() + 2 + uLongest + 3) * CHARACTER_WIDTH;
        uKeyColumns =
            isNumbered
                ? unsigned(std::max<size_t>(1, std::min((uWidth - 2 * KEY_SIDE_MARGIN) / uEntryWidth, uFileCount)))
                : 0;
        uKeyRows = isNumbered ? unsigned((uFileCount + uKeyColumns - 1) / uKeyColumns) : 0;
        uHeight = 560 + (isNumbered ? (uKeyRows + 1) * KEY_ROW_HEIGHT + KEY_BOTTOM_MARGIN : 0);
    }

    // Screen coordinates (0 to 1) of a distance from the left or the bottom.
    double x(unsigned uPixels) const { return double(uPixels) / uWidth; }
    double y(unsigned uPixels) const { return double(uPixels) / uHeight; }
    double bottomMargin() const
    {
        return y(BOTTOM_MARGIN + (isNumbered ? (uKeyRows + 1) * KEY_ROW_HEIGHT + KEY_BOTTOM_MARGIN : 0));
    }
    double topMargin() const { return y(uHeight - TOP_MARGIN); }
    double panelLeft(unsigned iPanel) const { return x(LEFT_MARGIN + iPanel * (uPanelWidth + GAP)); }
    double panelRight(unsigned iPanel) const { return x(LEFT_MARGIN + iPanel * (uPanelWidth + GAP) + uPanelWidth); }
    // The key's entry i, left to right and then down.
    double keyX(size_t i) const
    {
        return x(KEY_SIDE_MARGIN + unsigned(i % uKeyColumns) * ((uWidth - 2 * KEY_SIDE_MARGIN) / uKeyColumns));
    }
    double keyY(size_t i) const
    {
        return y(KEY_BOTTOM_MARGIN + (uKeyRows - unsigned(i / uKeyColumns)) * KEY_ROW_HEIGHT - KEY_ROW_HEIGHT / 2);
    }
    double keyTitleY() const { return y(KEY_BOTTOM_MARGIN + uKeyRows * KEY_ROW_HEIGHT + KEY_ROW_HEIGHT / 2); }
};
}

void requireChartName(const std::string& sPath)
{
    if (!isSvgName(sPath) && !endsWith(sPath, ".png") && OutputFile::descriptorNamed(sPath) < 0)
        fail("--plot " + sPath + " is neither .png nor .svg: the chart is drawn as PNG or SVG, as its name says");
}

void plot(const std::vector<Row>& aRow, const Settings& settings)
{
    // One line per file: the seconds of each method, then its moved/N.
    std::ostringstream data;
    for (const std::string& sFile : settings.aFile)
    {
        std::ostringstream moved;
        for (SortJob::Method method : settings.aMethod)
        {
            for (const Row& row : aRow)
            {
                if (row.sFile == sFile && row.sMethod == SortJob::methodName(method))
                {
                    data << row.seconds << ' ';
                    moved << SortJob::movedPerKey(row.figures, row.uKeyCount) << ' ';
                }
            }
        }
        data << moved.str() << '\n';
    }
    const ChartLayout layout(settings.aFile, settings.aMethod.size());
    std::ostringstream labels;
    for (size_t i = 0; i < settings.aFile.size(); ++i)
        labels << (i == 0 ? "" : ", ")
               << (layout.isNumbered ? "'" + std::to_string(i + 1) + "'" : gnuplotString(settings.aFile[i])) << ' '
               << i;
    // The settings take a second line, so that the title fits the chart.
    const std::string sTitle = "sortbench: each method on the same keys\n" + keysText(aRow) + ", budget " +
                               grouped(settings.uMemorySize) + " bytes, buffer setting " +
                               grouped(settings.uBufferSize);
    const bool isSvg = isSvgName(settings.sPlotPath);
    const std::string sImage = isSvg ? "chart.svg" : "chart.png";
    PrivateDirectory directory;
    directory.own({"rows.dat", "chart.gp", sImage});
    directory.ownAll();
    std::ofstream(directory.file("rows.dat")) << data.str();
    std::ofstream script(directory.file("chart.gp"));
    const std::string sSize = std::to_string(layout.uWidth) + "," + std::to_string(layout.uHeight);
    script << (isSvg ? "set terminal svg size " + sSize + " noenhanced background '#ffffff'\n"
                     : "set terminal pngcairo size " + sSize + " noenhanced\n")
           << "set output '" << sImage << "'\n"
           << "set multiplot title " << gnuplotString(sTitle) << "\n"
           << "set style data histogram\nset style histogram cluster gap 1\n"
           << "set style fill solid 0.9 border -1\nset boxwidth 0.9\nset grid ytics\nset yrange [0:*]\n"
           << "set xtics (" << labels.str()
           << ")\n"
           // Each cluster takes its file's share of the panel, as measured.
           << "set xrange [-0.5:" << settings.aFile.size() - 0.5 << "]\n";
    // Numbered clusters: the names under both panels, by number.
    if (layout.isNumbered)
    {
        script << "set xlabel 'file (by number, below)'\n"
               << "set label 'files:' at screen " << layout.x(ChartLayout::KEY_SIDE_MARGIN) << ',' << layout.keyTitleY()
               << " left\n";
        for (size_t i = 0; i < settings.aFile.size(); ++i)
            script << "set label '" << i + 1 << "  ' . " << gnuplotString(settings.aFile[i]) << " at screen "
                   << layout.keyX(i) << ',' << layout.keyY(i) << " left\n";
    }
    // Fixed panel edges, and the legend to the right of both, off the bars.
    script << "set tmargin at screen " << layout.topMargin() << "\nset bmargin at screen " << layout.bottomMargin()
           << "\nset lmargin at screen " << layout.panelLeft(0) << "\nset rmargin at screen " << layout.panelRight(0)
           << "\nset title 'elapsed time'\nset ylabel 'seconds'\nunset key\n";
    const auto bars = [&](size_t iFirstColumn) {
        script << "plot";
        for (size_t i = 0; i < settings.aMethod.size(); ++i)
            script << (i == 0 ? " " : ", ") << "'rows.dat' using " << iFirstColumn + i << " title "
                   << gnuplotString(SortJob::methodName(settings.aMethod[i])) << " linecolor rgb '"
                   << SortJob::methodColour(settings.aMethod[i]) << "'";
        script << '\n';
    };
    bars(1);
    // The key of files is drawn once, with the first panel.
    script << "unset label\n"
           << "set lmargin at screen " << layout.panelLeft(1) << "\nset rmargin at screen " << layout.panelRight(1)
           << "\nset title 'keys moved per key (moved/N)'\nset ylabel 'moved/N'\n"
           << "set key at screen " << layout.x(layout.uWidth - ChartLayout::LEGEND_WIDTH + 15) << ','
           << layout.topMargin() << " left top vertical Left reverse samplen 1 box title 'method'\n";
    bars(1 + settings.aMethod.size());
    script << "unset multiplot\n";
    script.close();
    const bool isDrawn = runProgram({"gnuplot", "chart.gp"}, directory.path());
    std::ifstream image(directory.file(sImage), std::ios::binary);
    std::stringstream content;
    content << image.rdbuf();
    if (!isDrawn || content.str().empty())
        fail("gnuplot could not draw " + settings.sPlotPath, CommandLine::ExitStatus::FAILURE);
    writeWhole(settings.sPlotPath, content.str());
}
}
