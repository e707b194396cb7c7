/*
 * Reports how a sort went, stage by stage or depth by depth, beside the figures expected of it,
 * and carries the ledger behind that report over a file descriptor. printRuns makes a text table
 * whose shape follows the method, while writeRunsCsv puts both shapes under one heading and leaves
 * the columns that do not apply empty. sendLedger and receiveLedger are the two ends of one
 * format, a 64-bit length and then the ledger's bytes, so a change to one needs the same change to
 * the other.
 */
#include "tools/runstable.h"

#include <cerrno>
#include <sstream>
#include <unistd.h>

#include "runtime/csvfield.h"
#include "runtime/workfileset.h"
#include "tools/methodwords.h"
#include "tools/numberformat.h"
#include "tools/report.h"
#include "tools/wholefile.h"

namespace Cli
{
namespace
{
std::string stageText(SortProgress::Stage stage, uint64_t uStep)
{
    switch (stage)
    {
    case SortProgress::Stage::RunGeneration:
        return "run generation";
    case SortProgress::Stage::MergePass:
        return "merge pass " + std::to_string(uStep);
    case SortProgress::Stage::MergePhase:
        return "polyphase phase " + std::to_string(uStep);
    case SortProgress::Stage::Partition:
        return "partition step " + std::to_string(uStep);
    case SortProgress::Stage::None:
        break;
    }
    return "";
}

// The CSV's name of a stage: one word, as a program reads it.
const char* stageField(SortProgress::Stage stage)
{
    switch (stage)
    {
    case SortProgress::Stage::RunGeneration:
        return "run_generation";
    case SortProgress::Stage::MergePass:
        return "merge_pass";
    case SortProgress::Stage::MergePhase:
        return "polyphase_phase";
    // Partition steps get no name here: writeRunsCsv takes them from the ledger's depths, not its
    // stages, and writes partition_depth for them itself.
    case SortProgress::Stage::Partition:
    case SortProgress::Stage::None:
        break;
    }
    return "";
}

// Writes the whole block, through interruptions.
bool writeAll(int iDescriptor, const unsigned char* pByte, size_t uSize)
{
    while (uSize > 0)
    {
        const ssize_t iWritten = write(iDescriptor, pByte, uSize);
        if (iWritten < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, since a call that takes nothing could otherwise repeat
        // without end.
        if (iWritten <= 0)
            return false;
        pByte += iWritten;
        uSize -= size_t(iWritten);
    }
    return true;
}

// The block has to arrive whole: if the input ends before uSize bytes, the result is false, with
// the bytes read so far already stored.
bool readAll(int iDescriptor, unsigned char* pByte, size_t uSize)
{
    while (uSize > 0)
    {
        const ssize_t iRead = read(iDescriptor, pByte, uSize);
        if (iRead < 0 && errno == EINTR)
            continue;
        if (iRead <= 0)
            return false;
        pByte += iRead;
        uSize -= size_t(iRead);
    }
    return true;
}

// The most bytes a ledger is taken to hold from a child: far more than any
// sort records (a stage takes a few hundred bytes), so that a damaged
// length never makes a huge allocation.
const uint64_t MOST_LEDGER_BYTES = uint64_t(64) << 20;
}

const char* noteText(SortJob::Note note)
{
    switch (note)
    {
    case SortJob::Note::InputSorted:
        return "input already sorted: 1 run";
    case SortJob::Note::LongerRuns:
        return "far fewer runs than random keys make: the input is partly in order";
    case SortJob::Note::RunsOfHeap:
        return "runs of about H keys, not 2H: the input is in reverse order";
    case SortJob::Note::OneStep:
        return "one partition step: the input is in order, in reverse order or all equal";
    case SortJob::Note::FewerMoves:
        return "under half the keys written that random keys need: few distinct keys, or an input largely in order";
    }
    return "";
}

std::string expectedLine(const SortJob::ExpectedFigures& expected)
{
    std::string sLine = "expected: " + MethodWords::expectedFigures(expected);
    if (expected.isInMemory)
        sLine += SortJob::isMergeMethod(expected.method) ? " (the keys fit in memory: one run, no merge)"
                                                         : " (the keys fit in the area: one step)";
    return sLine;
}

void printRuns(FILE* pReport, const RunLedger::Ledger& runs, const SortJob::ExpectedFigures& expected,
               const SortStatistics::Figures& measured)
{
    // The expected method, not the ledger's content, picks the table: for a partition method
    // aStage is not printed, for any other aDepth is not.
    const SortProgress::Stage stepStage = SortJob::methodRow(expected.method).stepStage;
    if (stepStage == SortProgress::Stage::Partition)
    {
        std::fprintf(pReport, "%-6s %12s %18s %14s\n", "depth", "steps", "keys partitioned", "area capacity");
        for (const RunLedger::DepthSteps& depth : runs.aDepth)
            std::fprintf(pReport, "%-6u %12s %18s %14s\n", depth.uDepth, grouped(depth.uSteps).c_str(),
                         grouped(depth.uKeys).c_str(), grouped(depth.uAreaCapacity).c_str());
    }
    else
    {
        // Only phases keep dummy runs.
        const bool isDummies = stepStage == SortProgress::Stage::MergePhase;
        // Heading and rows are built from the same pieces with equal widths, so a column added or
        // widened here needs the same change in the rows below.
        std::fprintf(pReport, "%-20s %-13s %10s", "stage", "file", "runs");
        if (isDummies)
            std::fprintf(pReport, " %8s", "dummies");
        std::fprintf(pReport, " %12s %14s %12s\n", "fewest keys", "average keys", "most keys");
        for (const RunLedger::StageRuns& stage : runs.aStage)
        {
            for (const RunLedger::FileRuns& file : stage.aFile)
            {
                std::fprintf(pReport, "%-20s %-13s %10s", stageText(stage.stage, stage.uStep).c_str(),
                             WorkFileSet::name(file.iFile).c_str(), grouped(file.uRuns).c_str());
                if (isDummies)
                    std::fprintf(pReport, " %8s", grouped(file.uDummyRuns).c_str());
                std::fprintf(pReport, " %12s %14s %12s\n", grouped(file.uFewestKeys).c_str(),
                             groupedTenths(file.averageKeys()).c_str(), grouped(file.uMostKeys).c_str());
            }
        }
    }
    std::fprintf(pReport, "%s\n", expectedLine(expected).c_str());
    for (SortJob::Note note : SortJob::notesOn(expected, measured))
        std::fprintf(pReport, "note: %s\n", noteText(note));
}

// Puts "-runs" before the extension: in "a/b.csv" the name starts at 2 and the dot is at 3, which
// gives "a/b-runs.csv". In "out.d/rows" the dot at 3 lies before the name's start at 6, so it
// belongs to the folder and the result is "out.d/rows-runs".
std::string runsCsvPath(const std::string& sCsvPath)
{
    const size_t uNameStart = sCsvPath.rfind('/') == std::string::npos ? 0 : sCsvPath.rfind('/') + 1;
    const size_t uDot = sCsvPath.rfind('.');
    // A name's leading dot (".csv") starts no extension.
    if (uDot == std::string::npos || uDot <= uNameStart)
        return sCsvPath + "-runs";
    return sCsvPath.substr(0, uDot) + "-runs" + sCsvPath.substr(uDot);
}

void writeRunsCsv(const std::vector<RunsRow>& aRow, const std::string& sPath)
{
    std::ostringstream csv;
    csv << "file,method,stage,step,work_file,runs,dummy_runs,fewest_keys,average_keys,most_keys,steps,keys_"
           "partitioned,area_capacity,capacity,expected_runs,expected_passes,expected_moved_per_key\n";
    for (const RunsRow& row : aRow)
    {
        const SortJob::ExpectedFigures& expected = row.expected;
        const std::string sLead = csvField(row.sFile) + ',' + csvField(row.sMethod) + ',';
        // Every line of one sort repeats these figures. The text starts with the comma that ends
        // the area_capacity column and closes the line itself, so nothing may be appended after
        // it.
        const std::string sExpected = ',' + std::to_string(expected.uCapacity) + ',' + std::to_string(expected.uRuns) +
                                      ',' + std::to_string(expected.uPasses) + ',' + fixed(expected.movedPerKey(), 3) +
                                      '\n';
        for (const RunLedger::StageRuns& stage : row.runs.aStage)
        {
            // A stage's line fills work_file to most_keys; the three commas at its end leave
            // steps, keys_partitioned and area_capacity empty.
            for (const RunLedger::FileRuns& file : stage.aFile)
                csv << sLead << stageField(stage.stage) << ',' << stage.uStep << ',' << WorkFileSet::name(file.iFile)
                    << ',' << file.uRuns << ',' << file.uDummyRuns << ',' << file.uFewestKeys << ','
                    << fixed(file.averageKeys(), 1) << ',' << file.uMostKeys << ",,," << sExpected;
        }
        // Here the depth stands in the step column, and the commas after it skip work_file to
        // most_keys. A ledger with neither stages nor depths adds no line at all, so its expected
        // figures do not appear either.
        for (const RunLedger::DepthSteps& depth : row.runs.aDepth)
            csv << sLead << "partition_depth," << depth.uDepth << ",,,,,,," << depth.uSteps << ',' << depth.uKeys << ','
                << depth.uAreaCapacity << sExpected;
    }
    writeWhole(sPath, csv.str());
}

// The length goes out in this machine's own byte order, so the reader must share it. If the length
// cannot be written, the ledger's bytes are not tried.
bool sendLedger(int iDescriptor, const RunLedger::Ledger& runs)
{
    const std::vector<unsigned char> aByte = RunLedger::toBytes(runs);
    const uint64_t uSize = aByte.size();
    return writeAll(iDescriptor, reinterpret_cast<const unsigned char*>(&uSize), sizeof uSize) &&
           writeAll(iDescriptor, aByte.data(), aByte.size());
}

bool receiveLedger(int iDescriptor, RunLedger::Ledger& runs)
{
    uint64_t uSize = 0;
    // The length is checked before a vector is made from it: 67108864 bytes still pass, one more
    // is refused.
    if (!readAll(iDescriptor, reinterpret_cast<unsigned char*>(&uSize), sizeof uSize) || uSize > MOST_LEDGER_BYTES)
        return false;
    std::vector<unsigned char> aByte(uSize);
    // fromBytes runs only once every announced byte is there, so a sender that stops halfway
    // leaves runs as it was.
    return readAll(iDescriptor, aByte.data(), aByte.size()) && RunLedger::fromBytes(aByte, runs);
}
}
