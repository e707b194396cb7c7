#include "tools/report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "cmdline/commandline.h"
#include "jobs/sortjob.h"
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
    return uLeast == uMost ? std::to_string(uLeast) + " keys"
                           : std::to_string(uLeast) + " to " + std::to_string(uMost) + " keys";
}

// A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line
// break, with its quotes doubled.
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
}

void printTableHeader()
{
    std::printf("%-24s %-12s %12s %12s %8s %14s %12s %8s %8s %8s  %s\n", "file", "method", "keys", "elapsed s",
                "sync s", "keys/s", "peak MiB", "runs", "passes", "moved/N", "result");
}

void printTableRow(const Row& row)
{
    std::printf("%-24s %-12s %12u %12.3f %8.3f %14s %12.1f %8llu %8llu %8.2f  %s\n", row.sFile.c_str(),
                row.sMethod.c_str(), row.uKeyCount, row.seconds, SortJob::syncSeconds(row.figures),
                formatRate(row.uKeyCount / std::max(row.seconds, 1e-9)).c_str(), row.uPeakKib / 1024.0,
                static_cast<unsigned long long>(row.figures.uInitialRuns),
                static_cast<unsigned long long>(row.figures.uPasses), SortJob::movedPerKey(row.figures, row.uKeyCount),
                row.isVerified ? "verified" : "FAILED");
    CommandLine::flushStandardOutput();
}

void writeCsv(const std::vector<Row>& aRow, const std::string& sPath)
{
    std::ostringstream csv;
    csv << "file,method,keys,elapsed_s,sync_s,keys_per_s,peak_memory_kib,runs,passes,moved_per_key,verified\n";
    for (const Row& row : aRow)
    {
        char sMoved[32];
        std::snprintf(sMoved, sizeof sMoved, "%.3f", SortJob::movedPerKey(row.figures, row.uKeyCount));
        csv << csvField(row.sFile) << ',' << csvField(row.sMethod) << ',' << row.uKeyCount << ',' << row.seconds << ','
            << SortJob::syncSeconds(row.figures) << ',' << formatRate(row.uKeyCount / std::max(row.seconds, 1e-9))
            << ',' << row.uPeakKib << ',' << row.figures.uInitialRuns << ',' << row.figures.uPasses << ',' << sMoved
            << ',' << (row.isVerified ? "yes" : "no") << '\n';
    }
    writeWhole(sPath, csv.str());
}

bool hasGnuplot()
{
    return runProgram({"gnuplot", "--version"}, "");
}

void plot(const std::vector<Row>& aRow, const Settings& settings)
{
    std::ostringstream data;
    for (const std::string& sFile : settings.aFile)
    {
        for (SortJob::Method method : settings.aMethod)
        {
            for (const Row& row : aRow)
            {
                if (row.sFile == sFile && row.sMethod == SortJob::methodName(method))
                    data << row.seconds << ' ';
            }
        }
        data << '\n';
    }
    std::ostringstream labels;
    for (size_t i = 0; i < settings.aFile.size(); ++i)
        labels << (i == 0 ? "" : ", ") << gnuplotString(settings.aFile[i]) << ' ' << i;
    const std::string sTitle = "sortbench: elapsed time per method, " + keysText(aRow) + ", budget " +
                               std::to_string(settings.uMemorySize) + " bytes, buffer setting " +
                               std::to_string(settings.uBufferSize);
    PrivateDirectory directory;
    directory.own({"rows.dat", "chart.gp", "chart.png"});
    directory.ownAll();
    std::ofstream(directory.file("rows.dat")) << data.str();
    std::ofstream script(directory.file("chart.gp"));
    script << "set terminal pngcairo size 900,500 noenhanced\n"
           << "set output 'chart.png'\n"
           << "set title " << gnuplotString(sTitle) << "\n"
           << "set ylabel 'seconds'\nset style data histogram\nset style histogram cluster gap 1\n"
           << "set style fill solid 0.8 border -1\nset boxwidth 0.9\nset key top left\nset grid ytics\n"
           << "set yrange [0:*]\n"
           << "set xtics (" << labels.str() << ")\n"
           << "plot";
    for (size_t i = 0; i < settings.aMethod.size(); ++i)
        script << (i == 0 ? " " : ", ") << "'rows.dat' using " << i + 1 << " title "
               << gnuplotString(SortJob::methodName(settings.aMethod[i]));
    script << '\n';
    script.close();
    const bool isDrawn = runProgram({"gnuplot", "chart.gp"}, directory.path());
    std::ifstream image(directory.file("chart.png"), std::ios::binary);
    std::stringstream content;
    content << image.rdbuf();
    if (!isDrawn || content.str().empty())
        fail("gnuplot could not draw " + settings.sPlotPath, CommandLine::ExitStatus::FAILURE);
    writeWhole(settings.sPlotPath, content.str());
}
}
