// sortbench-cli compare end to end, through the built binary: the table,
// the CSV rows and the chart, everything checked before the first sort,
// and a sort that fails in a comparison.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "jobs/methods.h"
#include "keyfiles/keyfile.h"
#include "testfiles.h"
#include "toolrunner.h"

namespace
{
// The columns a method's row fills, from its kinds of stage: its initial
// runs, its merge passes (or phases) and its partition steps.
struct FilledColumns
{
    bool isRuns;
    bool isPasses;
    bool isSteps;
};

FilledColumns filledColumns(const std::string& sMethod)
{
    SortJob::Method method = SortJob::Method::Multiway;
    EXPECT_TRUE(SortJob::parseMethod(sMethod, method)) << sMethod;
    const SortJob::MethodRow& row = SortJob::methodRow(method);
    const bool isSteps = row.stepStage == SortProgress::Stage::Partition;
    return {row.isMakingRuns, row.stepStage != SortProgress::Stage::None && !isSteps, isSteps};
}
}

class CompareCommandTest : public ToolsTest
{
};

TEST_F(CompareCommandTest, TabulatesEveryMethodAndWritesCsv)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Sawtooth, 1);
    writeFile("a.bin", aKey);
    writeFile("b.bin", KeyFile::makeKeys(1000, KeyFile::Distribution::Random, 2));
    const Outcome outcome =
        cli({"compare", "--memory", "4000", "--buffer", "32", "--csv", "rows.csv", "a.bin", "b.bin"});
    EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
    // A row for each method on each file.
    const size_t uRows = 2 * size_t(std::distance(SortJob::ALL_METHODS.begin(), SortJob::ALL_METHODS.end()));
    EXPECT_EQ(lineCount(outcome.sOut), 1 + uRows) << outcome.sOut;  // and the header
    for (const char* sColumn : {"method", "keys", "elapsed s", "sync s", "check s", "keys/s", "peak MiB", "runs",
                                "passes", "steps", "moved/N"})
        EXPECT_NE(outcome.sOut.find(sColumn), std::string::npos) << sColumn;
    size_t uVerified = 0;
    for (size_t i = outcome.sOut.find("verified"); i != std::string::npos; i = outcome.sOut.find("verified", i + 1))
        ++uVerified;
    EXPECT_EQ(uVerified, uRows) << outcome.sOut;
    const std::string sCsv = slurp("rows.csv");
    EXPECT_EQ(lineCount(sCsv), 1 + uRows);
    EXPECT_EQ(sCsv.substr(0, sCsv.find('\n')),
              "file,method,keys,elapsed_s,sync_s,keys_per_s,peak_memory_kib,runs,passes,steps,moved_per_key,verified,"
              "first_stage_s,later_stages_s,check_s");
    EXPECT_NE(sCsv.find("\na.bin,quicksort,3000,"), std::string::npos);
    // Each sort's first stage and later ones, timed within its elapsed time.
    std::istringstream rows(sCsv.substr(sCsv.find('\n') + 1));
    for (std::string sRow; std::getline(rows, sRow);)
    {
        SCOPED_TRACE(sRow);
        std::vector<std::string> aField;
        std::istringstream fields(sRow);
        for (std::string sField; std::getline(fields, sField, ',');)
            aField.push_back(sField);
        ASSERT_EQ(aField.size(), 15u);
        const double elapsed = std::stod(aField[3]);
        const double first = std::stod(aField[12]);
        const double later = std::stod(aField[13]);
        EXPECT_GT(first, 0.0);
        EXPECT_GE(later, 0.0);
        EXPECT_LE(first + later, elapsed);
        // Only an in-place sort reads its result back; its time is not the
        // sort's.
        SortJob::Method method = SortJob::Method::Multiway;
        ASSERT_TRUE(SortJob::parseMethod(aField[1], method));
        const double check = std::stod(aField[14]);
        if (SortJob::methodRow(method).isInPlace)
            EXPECT_GT(check, 0.0);
        else
            EXPECT_EQ(check, 0.0);
        // Runs, merge passes and partition steps, each in its own column: a
        // figure that does not apply stays empty.
        const FilledColumns filled = filledColumns(aField[1]);
        EXPECT_EQ(aField[7].empty(), !filled.isRuns);
        EXPECT_EQ(aField[8].empty(), !filled.isPasses);
        EXPECT_EQ(aField[9].empty(), !filled.isSteps);
        if (filled.isSteps)
        {
            EXPECT_GE(std::stoul(aField[9]), 1u);
        }
        if (filled.isRuns)
        {
            EXPECT_GE(std::stoul(aField[7]), 1u);
        }
    }
    // The table says "-" where the CSV says nothing.
    std::istringstream table(outcome.sOut);
    std::string sHeader;
    std::getline(table, sHeader);
    for (std::string sLine; std::getline(table, sLine);)
    {
        SCOPED_TRACE(sLine);
        std::vector<std::string> aField;
        std::istringstream fields(sLine);
        for (std::string sField; fields >> sField;)
            aField.push_back(sField);
        ASSERT_EQ(aField.size(), 13u);
        const FilledColumns filled = filledColumns(aField[1]);
        EXPECT_EQ(aField[8] == "-", !filled.isRuns);
        EXPECT_EQ(aField[9] == "-", !filled.isPasses);
        EXPECT_EQ(aField[10] == "-", !filled.isSteps);
    }
    // The inputs are untouched and nothing is left behind but the CSV and
    // the runs beside it.
    EXPECT_EQ(readFile("a.bin"), aKey);
    EXPECT_EQ(listFiles(), (std::vector<std::string>{"a.bin", "b.bin", "rows-runs.csv", "rows.csv"}));
}

// An output path that cannot be created, or a missing second input, stops
// compare before its first sort, with the reason.
TEST_F(CompareCommandTest, ChecksEverythingBeforeTheFirstSort)
{
    writeFile("a.bin", KeyFile::makeKeys(1000, KeyFile::Distribution::Random, 3));
    const struct
    {
        std::vector<std::string> aArgument;
        const char* sReason;
    } CASES[] = {
        {{"compare", "--csv", "no-such-dir/rows.csv", "a.bin"}, "No such file or directory"},
        {{"compare", "--plot", "a.bin/chart.png", "a.bin"}, "Not a directory"},
        {{"compare", "a.bin", "missing.bin"}, "missing.bin"},
        {{"compare", "--threads", "0", "a.bin"}, "--threads 0 is not a count of threads"},
    };
    for (const auto& testCase : CASES)
    {
        const Outcome outcome = cli(testCase.aArgument);
        EXPECT_EQ(outcome.iStatus, 2);
        EXPECT_NE(outcome.sErr.find(testCase.sReason), std::string::npos) << outcome.sErr;
        EXPECT_EQ(outcome.sOut.find("verified"), std::string::npos) << "a sort ran: " << outcome.sOut;
    }
}

// --threads reaches every sort of a comparison: one thread and every CPU
// give each method the same keys, runs, passes and keys moved, verified.
TEST_F(CompareCommandTest, OneThreadAndEveryCpuCompareTheSameSorts)
{
    writeFile("a.bin", KeyFile::makeKeys(1500000, KeyFile::Distribution::Random, 4));
    std::vector<std::string> aFigures;
    for (const std::vector<std::string>& aThreads :
         {std::vector<std::string>{"--threads", "1"}, std::vector<std::string>{}})
    {
        std::vector<std::string> aArgument = {"compare", "--memory", "2400000", "--csv", "rows.csv"};
        aArgument.insert(aArgument.end(), aThreads.begin(), aThreads.end());
        aArgument.push_back("a.bin");
        const Outcome outcome = cli(aArgument);
        ASSERT_EQ(outcome.iStatus, 0) << outcome.sErr;
        // The columns that do not depend on the time, by name.
        std::istringstream rows(slurp("rows.csv"));
        std::string sHeader;
        std::getline(rows, sHeader);
        std::vector<std::string> aColumn;
        std::istringstream names(sHeader);
        for (std::string sName; std::getline(names, sName, ',');)
            aColumn.push_back(sName);
        std::string sFigures;
        for (std::string sRow; std::getline(rows, sRow);)
        {
            std::istringstream fields(sRow);
            size_t iColumn = 0;
            for (std::string sField; std::getline(fields, sField, ','); ++iColumn)
            {
                for (const char* sName : {"method", "keys", "runs", "passes", "steps", "moved_per_key", "verified"})
                {
                    if (iColumn < aColumn.size() && aColumn[iColumn] == sName)
                        sFigures += sField + " ";
                }
            }
            sFigures += "\n";
        }
        EXPECT_EQ(lineCount(sFigures), size_t(std::distance(SortJob::ALL_METHODS.begin(), SortJob::ALL_METHODS.end())))
            << sFigures;
        aFigures.push_back(sFigures);
    }
    EXPECT_EQ(aFigures[0], aFigures[1]);
    EXPECT_NE(aFigures[0].find("multiway 1500000 2 1 "), std::string::npos) << aFigures[0];
}

// A CSV reader reads back exactly the names the rows were made from.
TEST_F(CompareCommandTest, CsvRowsReadBackAsTheNamesGiven)
{
    if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    const std::string sName = "we\"ird, name.bin";
    writeFile(sName, KeyFile::makeKeys(500, KeyFile::Distribution::Random, 4));
    ASSERT_EQ(cli({"compare", "--methods", "multiway,quicksort", "--csv", "rows.csv", sName}).iStatus, 0);
    const std::string sCommand =
        "python3 -c 'import csv,sys; rows=list(csv.reader(open(\"rows.csv\", newline=\"\")));"
        " sys.stdout.write(\"\\n\".join(\"%d|%s|%s\" % (len(r), r[0], r[1]) for r in rows[1:]))' > parsed.txt";
    ASSERT_EQ(std::system(sCommand.c_str()), 0);
    EXPECT_EQ(slurp("parsed.txt"), "15|" + sName + "|multiway\n15|" + sName + "|quicksort");
}

TEST_F(CompareCommandTest, PlotsWithGnuplotWithoutAShell)
{
    if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gnuplot is not installed";
    // Neither a temporary folder nor a file name is ever read by a shell
    // or taken as gnuplot code.
    const std::string sTemporary = "tmp';touch injected;'`touch injected`";
    ASSERT_EQ(mkdir(sTemporary.c_str(), 0700), 0);
    setenv("TMPDIR", path(sTemporary).c_str(), 1);
    writeFile("a'`touch injected`.bin", KeyFile::makeKeys(2000, KeyFile::Distribution::Random, 1));
    const Outcome outcome =
        cli({"compare", "--methods", "multiway,quicksort", "--plot", "chart.png", "a'`touch injected`.bin"});
    unsetenv("TMPDIR");
    EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
    EXPECT_FALSE(exists("injected"));
    EXPECT_EQ(listFiles(), (std::vector<std::string>{"a'`touch injected`.bin", "chart.png", sTemporary}));
    const std::vector<unsigned char> aImage = readBytes("chart.png");
    ASSERT_GT(aImage.size(), 8u);
    EXPECT_EQ(aImage[1], 'P');
    EXPECT_EQ(aImage[2], 'N');
    EXPECT_EQ(aImage[3], 'G');
}

// The chart is drawn in the type its name gives, each method in its own
// colour wherever it stands; another name is refused before any sort.
TEST_F(CompareCommandTest, TheChartsTypeIsTheOneItsNameGives)
{
    writeFile("keys.bin", KeyFile::makeKeys(2000, KeyFile::Distribution::Random, 8));
    for (const char* sName : {"chart.jpg", "chart", "chart.png.txt"})
    {
        const Outcome outcome = cli({"compare", "--methods", "multiway", "--plot", sName, "keys.bin"});
        EXPECT_EQ(outcome.iStatus, 2) << sName;
        EXPECT_EQ(outcome.sErr, std::string("sortbench-cli: --plot ") + sName +
                                    " is neither .png nor .svg: the chart is drawn as PNG or SVG, as its name says\n");
        EXPECT_TRUE(outcome.sOut.empty()) << outcome.sOut;
        EXPECT_FALSE(exists(sName));
    }
    if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gnuplot is not installed";
    const struct
    {
        const char* sName;
        const char* sStart;  // the first bytes of its type
    } CASES[] = {{"chart.png", "\211PNG\r\n"}, {"CHART.PNG", "\211PNG\r\n"}, {"chart.svg", "<?xml"}};
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sName);
        const Outcome outcome = cli({"compare", "--methods", "polyphase", "--plot", testCase.sName, "keys.bin"});
        ASSERT_EQ(outcome.iStatus, 0) << outcome.sErr;
        const std::string sImage = slurp(testCase.sName);
        EXPECT_EQ(sImage.compare(0, std::strlen(testCase.sStart), testCase.sStart), 0);
        if (std::string(testCase.sName) == "chart.svg")
        {
            EXPECT_NE(sImage.find("<svg"), std::string::npos);
            // polyphase's green, alone first in the list, not the first colour.
            EXPECT_NE(sImage.find("rgb(  0, 158, 115)"), std::string::npos);
            EXPECT_EQ(sImage.find("rgb(  0, 114, 178)"), std::string::npos);
        }
        std::remove(testCase.sName);
    }
}

namespace
{
// A stand-in for gnuplot that keeps the script it was given in
// $SORTBENCH_TEST_SCRIPT and draws a token PNG, for machines without it.
void installFakeGnuplot(const std::string& sFolder)
{
    mkdir(sFolder.c_str(), 0700);
    const std::string sPath = sFolder + "/gnuplot";
    std::ofstream(sPath) << "#!/bin/sh\n"
                            "[ \"$1\" = --version ] && exit 0\n"
                            "cp \"$1\" \"$SORTBENCH_TEST_SCRIPT\" && printf '\\211PNG\\r\\n' > chart.png\n";
    chmod(sPath.c_str(), 0755);
}
}

// The chart's labels are the file names as given, whatever they hold, as
// gnuplot string constants; its title gives the keys, budget and buffer.
TEST_F(CompareCommandTest, ChartLabelsAreTheFileNamesGiven)
{
    // A space, a comma and quotes; gnuplot's own specials; a line break.
    const std::vector<std::string> aName = {"saw tooth,5M \"x\" 'y'.bin", "a\\b`touch injected`@c.bin",
                                            "two\nlines.bin"};
    for (const std::string& sName : aName)
        writeFile(sName, KeyFile::makeKeys(1000, KeyFile::Distribution::Sawtooth, 1));
    installFakeGnuplot(path("fake"));
    const std::string sPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (path("fake") + ":" + sPath).c_str(), 1);
    setenv("SORTBENCH_TEST_SCRIPT", path("chart.gp").c_str(), 1);
    const Outcome outcome = cli({"compare", "--methods", "multiway,quicksort", "--memory", "1M", "-b", "64", "--plot",
                                 "chart.png", aName[0], aName[1], aName[2]});
    setenv("PATH", sPath.c_str(), 1);
    unsetenv("SORTBENCH_TEST_SCRIPT");
    ASSERT_EQ(outcome.iStatus, 0) << outcome.sErr;
    const std::string sScript = slurp("chart.gp");
    // Each name as a gnuplot string expression.
    const std::vector<std::string> aExpression = {"'saw tooth,5M \"x\" ''y''.bin'", "'a\\b`touch injected`@c.bin'",
                                                  "'two' . \"\\012\" . 'lines.bin'"};
    std::string sLabels;
    for (size_t i = 0; i < aExpression.size(); ++i)
        sLabels += (i == 0 ? "" : ", ") + aExpression[i] + " " + std::to_string(i);
    // Names this long do not fit under their bars: the clusters are
    // numbered, and each name stands by its number under the panels.
    EXPECT_NE(sScript.find("set xtics ('1' 0, '2' 1, '3' 2)\n"), std::string::npos) << sScript;
    for (size_t i = 0; i < aExpression.size(); ++i)
        EXPECT_NE(sScript.find("\nset label '" + std::to_string(i + 1) + "  ' . " + aExpression[i] + " at screen "),
                  std::string::npos)
            << sScript;
    EXPECT_NE(sScript.find("set multiplot title 'sortbench: each method on the same keys' . \"\\012\" . '1,000 keys, "
                           "budget 1,048,576 bytes, buffer setting 64'\n"),
              std::string::npos)
        << sScript;
    // Each method in its own colour, wherever it stands in the list; the
    // second panel takes the moved/N columns.
    EXPECT_NE(sScript.find("plot 'rows.dat' using 1 title 'multiway' linecolor rgb '#0072b2', 'rows.dat' using 2 "
                           "title 'quicksort' linecolor rgb '#cc79a7'\n"),
              std::string::npos)
        << sScript;
    EXPECT_NE(sScript.find("plot 'rows.dat' using 3 title 'multiway'"), std::string::npos) << sScript;
    EXPECT_EQ(readBytes("chart.png").size(), 6u);
    // gnuplot itself reads the labels back as the very names, and runs
    // nothing in them.
    if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gnuplot is not installed to read the labels back";
    std::ofstream readBack("readback.gp");
    readBack << "set print 'readback.txt'\nset xtics (" << sLabels << ")\n";
    for (const std::string& sExpression : aExpression)
        readBack << "print " << sExpression << "\n";
    readBack.close();
    ASSERT_EQ(std::system("gnuplot readback.gp > readback.err 2>&1"), 0) << slurp("readback.err");
    EXPECT_EQ(slurp("readback.txt"), aName[0] + "\n" + aName[1] + "\n" + aName[2] + "\n");
    EXPECT_FALSE(exists("injected"));
}

namespace
{
// A label of the chart's key of files: its text's bytes and where it
// stands, in pixels from the left and from the bottom.
struct KeyLabel
{
    size_t uLength;
    double x;
    double y;
};
}

// With ten files the chart stays readable: the clusters are numbered, the
// key lists every name by its number in columns wide enough for the
// longest, in rows that do not touch, under the panels; the chart grows to
// give each bar room. Two short names still stand under their bars.
TEST_F(CompareCommandTest, TheChartStaysReadableWithTenFiles)
{
    std::vector<std::string> aName;
    for (int i = 1; i <= 10; ++i)
        aName.push_back((i == 3 ? "a rather long name for a file of random keys-" : "random-") + std::to_string(i) +
                        ".bin");
    for (const std::string& sName : aName)
        writeFile(sName, KeyFile::makeKeys(500, KeyFile::Distribution::Random, 2));
    installFakeGnuplot(path("fake"));
    // The script that compare gives gnuplot.
    const auto chartScript = [this](const std::vector<std::string>& aArgument) {
        const std::string sPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
        setenv("PATH", (path("fake") + ":" + sPath).c_str(), 1);
        setenv("SORTBENCH_TEST_SCRIPT", path("chart.gp").c_str(), 1);
        const Outcome outcome = cli(aArgument);
        setenv("PATH", sPath.c_str(), 1);
        unsetenv("SORTBENCH_TEST_SCRIPT");
        EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
        return slurp("chart.gp");
    };
    const std::string sFew =
        chartScript({"compare", "--methods", "multiway", "--plot", "chart.png", "random-1.bin", "random-2.bin"});
    EXPECT_NE(sFew.find("set xtics ('random-1.bin' 0, 'random-2.bin' 1)\n"), std::string::npos) << sFew;
    EXPECT_EQ(sFew.find("\nset label"), std::string::npos) << sFew;

    std::vector<std::string> aArgument = {"compare", "--memory", "4000", "--plot", "chart.png"};
    aArgument.insert(aArgument.end(), aName.begin(), aName.end());
    const std::string sScript = chartScript(aArgument);
    unsigned uWidth = 0;
    unsigned uHeight = 0;
    ASSERT_EQ(std::sscanf(sScript.c_str(), "set terminal pngcairo size %u,%u", &uWidth, &uHeight), 2) << sScript;
    EXPECT_GT(uWidth, 1100u);  // room for forty bars in each panel
    EXPECT_GT(uHeight, 560u);  // and for the key under them
    std::string sTics = "set xtics (";
    for (size_t i = 0; i < aName.size(); ++i)
        sTics += (i == 0 ? "'" : ", '") + std::to_string(i + 1) + "' " + std::to_string(i);
    EXPECT_NE(sScript.find(sTics + ")\n"), std::string::npos) << sScript;
    const size_t iMargin = sScript.find("set bmargin at screen ");
    ASSERT_NE(iMargin, std::string::npos);
    const double bottomMargin = std::stod(sScript.substr(iMargin + 22)) * uHeight;
    std::vector<KeyLabel> aLabel;
    for (size_t i = 0; i < aName.size(); ++i)
    {
        const std::string sStart = "\nset label '" + std::to_string(i + 1) + "  ' . '" + aName[i] + "' at screen ";
        const size_t iLabel = sScript.find(sStart);
        ASSERT_NE(iLabel, std::string::npos) << aName[i] << sScript;
        double x = 0;
        double y = 0;
        ASSERT_EQ(std::sscanf(sScript.c_str() + iLabel + sStart.size(), "%lf,%lf", &x, &y), 2);
        aLabel.push_back({std::to_string(i + 1).size() + 2 + aName[i].size(), x * uWidth, y * uHeight});
    }
    // The chart's font takes under 9 pixels a character, 18 a line.
    for (size_t i = 0; i < aLabel.size(); ++i)
    {
        SCOPED_TRACE(aName[i]);
        EXPECT_GT(aLabel[i].x, 0.0);
        EXPECT_LT(aLabel[i].x + 9.0 * aLabel[i].uLength, double(uWidth));
        EXPECT_GT(aLabel[i].y, 0.0);
        EXPECT_LT(aLabel[i].y + 18.0, bottomMargin);
        for (size_t j = 0; j < i; ++j)
        {
            const KeyLabel& left = aLabel[j].x < aLabel[i].x ? aLabel[j] : aLabel[i];
            const bool isApart = std::abs(aLabel[i].y - aLabel[j].y) >= 18.0 ||
                                 std::abs(aLabel[i].x - aLabel[j].x) >= 9.0 * left.uLength;
            EXPECT_TRUE(isApart) << "overlaps " << aName[j];
        }
    }
}

// A sort that fails in a comparison is a failed row with no keys sorted,
// and the comparison fails; the input is never touched.
TEST_F(CompareCommandTest, AFailedSortIsAFailedRowWithNoKeysSorted)
{
    if (!canInjectFaults())
        GTEST_SKIP() << "strace cannot inject faults here";
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 25);
    writeFile("keys.bin", aKey);
    // The merges cannot publish their result, and the quicksort cannot give
    // its journal its name, so it does not start.
    const Outcome outcome = run("/usr/bin/strace",
                                {"-f", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2", "-e",
                                 "inject=rename,renameat,renameat2:error=EIO", CLI_PATH, "compare", "--methods",
                                 "multiway,quicksort", "--memory", "4000", "keys.bin"},
                                "tool.out", withoutLeakCheck);
    EXPECT_EQ(outcome.iStatus, 1) << outcome.sErr;
    EXPECT_NE(outcome.sErr.find("multiway failed on keys.bin"), std::string::npos) << outcome.sErr;
    std::istringstream rows(outcome.sOut);
    std::string sLine;
    std::vector<std::vector<std::string>> aRow;
    while (std::getline(rows, sLine))
    {
        std::istringstream fields(sLine);
        std::vector<std::string> aField;
        std::string sField;
        while (fields >> sField)
            aField.push_back(sField);
        aRow.push_back(aField);
    }
    ASSERT_EQ(aRow.size(), 3u) << outcome.sOut;
    EXPECT_EQ(aRow[1][1], "multiway");
    EXPECT_EQ(aRow[1][2], "0");
    EXPECT_EQ(aRow[1].back(), "FAILED");
    EXPECT_EQ(aRow[2][1], "quicksort");
    EXPECT_EQ(aRow[2][2], "0");
    EXPECT_EQ(aRow[2].back(), "FAILED");
    EXPECT_EQ(KeyFile::histogram(readFile("keys.bin"), 0, aKey.size()), KeyFile::histogram(aKey, 0, aKey.size()));
    EXPECT_EQ(readFile("keys.bin"), aKey);
}

// A name with a line break or another control character keeps the table
// one row per sort: it is shown escaped as ls -b shows it, while the CSV
// keeps the name as given.
TEST_F(CompareCommandTest, TheTableShowsControlCharactersEscaped)
{
    const struct
    {
        std::string sName;
        const char* sShown;
    } CASES[] = {
        {"two\nlines.bin", "two\\nlines.bin"},
        {"tab\tback\\slash\x01.bin", "tab\\tback\\\\slash\\001.bin"},
        {"plain\\name.bin", "plain\\name.bin"},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sShown);
        const std::vector<int16_t> aKey = KeyFile::makeKeys(500, KeyFile::Distribution::Random, 6);
        writeFile(testCase.sName, aKey);
        const Outcome outcome =
            cli({"compare", "--methods", "multiway,quicksort", "--csv", "rows.csv", testCase.sName});
        EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
        ASSERT_EQ(lineCount(outcome.sOut), 3u) << outcome.sOut;  // header and two rows
        std::istringstream rows(outcome.sOut);
        std::string sLine;
        std::getline(rows, sLine);
        while (std::getline(rows, sLine))
            EXPECT_EQ(sLine.compare(0, std::strlen(testCase.sShown) + 1, std::string(testCase.sShown) + " "), 0)
                << sLine;
        const std::string sCsv = slurp("rows.csv");
        EXPECT_NE(sCsv.find(testCase.sName), std::string::npos) << sCsv;
        EXPECT_EQ(readFile(testCase.sName), aKey);
    }
}

namespace
{
// Whether the file system that holds sFolder keeps its files in memory, as
// coreutils' stat -f names its type.
bool isInMemory(const std::string& sFolder)
{
    const std::string sCommand = "stat -f -c %T '" + sFolder + "' 2>/dev/null | grep -qx -e tmpfs -e ramfs";
    return std::system(sCommand.c_str()) == 0;
}
}

// The copies go to -T's folder, or else to $TMPDIR: compare says where
// before its first sort, warns when that folder is in memory (no merge's
// work files reach a disk there), and refuses a folder that takes no copy
// before any sort runs.
TEST_F(CompareCommandTest, TheCopiesGoWhereMinusTSays)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 31);
    writeFile("keys.bin", aKey);
    ASSERT_EQ(mkdir("copies", 0700), 0);
    // $TMPDIR leads nowhere: a sort that took its copy there would fail.
    setenv("TMPDIR", path("no-such-folder").c_str(), 1);
    const struct
    {
        std::vector<std::string> aArgument;
        int iStatus;
        std::string sError;  // a line of its errors
    } CASES[] = {
        {{"compare", "--methods", "multiway", "keys.bin"},
         2,
         "sortbench-cli: cannot create a private folder in " + path("no-such-folder") +
             ": No such file or directory (TMPDIR; -T DIR puts the copies elsewhere)"},
        {{"compare", "-T", "missing", "--methods", "multiway", "keys.bin"},
         2,
         "sortbench-cli: -T missing: cannot create a private folder there: No such file or directory"},
        {{"compare", "-T", "copies", "--methods", "multiway,quicksort", "--memory", "4000", "keys.bin"},
         0,
         "sortbench-cli: note: each sort runs on a copy in a private folder in copies"},
        {{"compare", "--workdir=copies", "--methods", "polyphase", "keys.bin"},
         0,
         "sortbench-cli: note: each sort runs on a copy in a private folder in copies"},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sError);
        const Outcome outcome = cli(testCase.aArgument);
        EXPECT_EQ(outcome.iStatus, testCase.iStatus) << outcome.sErr;
        EXPECT_NE(("\n" + outcome.sErr).find("\n" + testCase.sError + "\n"), std::string::npos) << outcome.sErr;
        EXPECT_EQ(outcome.sOut.find("verified") != std::string::npos, testCase.iStatus == 0) << outcome.sOut;
        EXPECT_EQ(outcome.sErr.find("warning:") != std::string::npos, isInMemory("copies")) << outcome.sErr;
        EXPECT_TRUE(entriesStartingWith("copies", "sortbench").empty());
    }
    unsetenv("TMPDIR");
    EXPECT_EQ(readFile("keys.bin"), aKey);
    EXPECT_EQ(listFiles(), (std::vector<std::string>{"copies", "keys.bin"}));

    // A folder in memory is named as such, in one line after the note.
    for (const char* sFolder : {"/dev/shm", "/run/shm", "/tmp"})
    {
        if (!isInMemory(sFolder) || access(sFolder, W_OK) != 0)
            continue;
        const Outcome outcome = cli({"compare", "-T", sFolder, "--methods", "multiway", "keys.bin"});
        EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
        EXPECT_NE(outcome.sErr.find(std::string("sortbench-cli: warning: ") + sFolder + " is in memory ("),
                  std::string::npos)
            << outcome.sErr;
        EXPECT_NE(outcome.sErr.find("the copies and the work files never reach a disk"), std::string::npos);
        return;
    }
    GTEST_SKIP() << "no writable folder here is in memory";
}
