#include "tools/report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "cmdline/commandline.h"
#include "jobs/sortjob.h"
#include "keyfiles/outputfile.h"
#include "tools/privatedirectory.h"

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
    SortJob::Method method = SortJob::Method::Multiway;
    const bool isMerge = !SortJob::parseMethod(row.sMethod, method) || SortJob::isMergeMethod(method);
    const std::string sRuns = std::to_string(row.figures.uInitialRuns);
    const std::string sPasses = std::to_string(row.figures.uPasses);
    return isMerge ? MethodFigures{sRuns, sPasses, sNone} : MethodFigures{sNone, sNone, sPasses};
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
    return uLeast == uMost ? grouped(uLeast) + (uLeast == 1 ? " key" : " keys")
                           : grouped(uLeast) + " to " + grouped(uMost) + " keys";
}

}

std::string csvField(const std::string& sField)
{
    if (sField.find_first_of(",\"\r\n") == std::string::npos)
        return sField;
    std::string sQuoted = "\"";
    for (char c : sField)
    {
        if (c == '"')
            sQuoted += '"';
        sQuoted += c;
    }
    return sQuoted + "\"";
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
        char sMoved[32];
        std::snprintf(sMoved, sizeof sMoved, "%.3f", SortJob::movedPerKey(row.figures, row.uKeyCount));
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
    std::ostringstream labels;
    for (size_t i = 0; i < settings.aFile.size(); ++i)
        labels << (i == 0 ? "" : ", ") << gnuplotString(settings.aFile[i]) << ' ' << i;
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
    script << (isSvg ? "set terminal svg size 1100,560 noenhanced background '#ffffff'\n"
                     : "set terminal pngcairo size 1100,560 noenhanced\n")
           << "set output '" << sImage << "'\n"
           << "set multiplot title " << gnuplotString(sTitle) << "\n"
           << "set style data histogram\nset style histogram cluster gap 1\n"
           << "set style fill solid 0.9 border -1\nset boxwidth 0.9\nset grid ytics\nset yrange [0:*]\n"
           << "set xtics (" << labels.str()
           << ")\n"
           // Fixed panel edges, and the legend to the right of both, off the bars.
           << "set tmargin at screen 0.82\nset bmargin at screen 0.12\n"
           << "set lmargin at screen 0.08\nset rmargin at screen 0.42\n"
           << "set title 'elapsed time'\nset ylabel 'seconds'\nunset key\n";
    const auto bars = [&](size_t iFirstColumn) {
        script << "plot";
        for (size_t i = 0; i < settings.aMethod.size(); ++i)
            script << (i == 0 ? " " : ", ") << "'rows.dat' using " << iFirstColumn + i << " title "
                   << gnuplotString(SortJob::methodName(settings.aMethod[i])) << " linecolor rgb '"
                   << SortJob::methodColour(settings.aMethod[i]) << "'";
        script << '\n';
    };
    bars(1);
    script << "set lmargin at screen 0.52\nset rmargin at screen 0.82\n"
           << "set title 'keys moved per key (moved/N)'\nset ylabel 'moved/N'\n"
           << "set key at screen 0.835,0.82 left top vertical Left reverse samplen 1 box title 'method'\n";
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
