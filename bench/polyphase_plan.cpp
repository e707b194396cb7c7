// The polyphase merge's schedule against the textbook's, for every run
// count from 2 to 1000 (or the range given): phases, and keys moved by the
// merge (in initial runs' worth, runs taken as equally long), simulated
// from the plan the sorter uses. The textbook puts its runs in the perfect
// distribution (F(k), F(k-1)) with F(k+1) >= runs, its dummies spread over
// both files in the same proportion and merged first. With --optimum, also
// against a table of the fewest keys moved (CSV: runs,optimum_moved,
// optimum_phases,...), such as tests/data/polyphase-optimum.csv.
//
//   sortbench-polyphase-plan [FIRST LAST] [--rows] [--optimum CSV]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "sorters/polyphaseplan.h"

namespace
{
struct Outcome
{
    int iPhases = 0;
    uint64_t uMoved = 0;  // run-units written by the merge
};

// Runs the schedule on run weights (1 a real initial run, 0 a dummy): each
// phase merges the front pairs of two files onto the third, as
// MergeFromTwoFiles does; the first phase writes onto file 2.
Outcome simulate(std::deque<uint64_t> aFile[3])
{
    Outcome outcome;
    bool isFirst = true;
    while (aFile[0].size() + aFile[1].size() + aFile[2].size() > 1)
    {
        int iOutput = 2;
        if (!isFirst)
        {
            iOutput = -1;
            for (int i = 0; i < 3; ++i)
            {
                if (aFile[i].empty())
                    iOutput = i;
            }
            if (iOutput < 0)
                return Outcome{-1, 0};
        }
        isFirst = false;
        std::deque<uint64_t>& in0 = aFile[(iOutput + 1) % 3];
        std::deque<uint64_t>& in1 = aFile[(iOutput + 2) % 3];
        if (in0.empty() || in1.empty())
            return Outcome{-1, 0};
        while (!in0.empty() && !in1.empty())
        {
            const uint64_t uMerged = in0.front() + in1.front();
            in0.pop_front();
            in1.pop_front();
            outcome.uMoved += uMerged;
            aFile[iOutput].push_back(uMerged);
        }
        ++outcome.iPhases;
    }
    return outcome;
}

std::deque<uint64_t> runs(uint64_t uReal, uint64_t uDummies)
{
    std::deque<uint64_t> aRun(uDummies, 0);
    aRun.insert(aRun.end(), uReal, 1);
    return aRun;
}

Outcome ours(uint32_t uRuns)
{
    const uint32_t uRuns0 = (uRuns + 1) / 2;
    const uint32_t uRuns1 = uRuns / 2;
    const PolyphasePlan::Plan plan = PolyphasePlan::PlanMerge(uRuns0, uRuns1);
    std::deque<uint64_t> aFile[3];
    for (bool isReal : plan.aIsReal0)
        aFile[0].push_back(isReal ? 1 : 0);
    for (bool isReal : plan.aIsReal1)
        aFile[1].push_back(isReal ? 1 : 0);
    aFile[2] = runs(0, plan.uDummies2);
    return simulate(aFile);
}

Outcome textbook(uint32_t uRuns)
{
    uint64_t uLow = 1;
    uint64_t uHigh = 1;
    while (uLow + uHigh < uRuns)
    {
        const uint64_t uNext = uLow + uHigh;
        uLow = uHigh;
        uHigh = uNext;
    }
    const uint64_t uDummies = uLow + uHigh - uRuns;
    const uint64_t uDummies0 = (uDummies * uHigh + (uLow + uHigh) / 2) / (uLow + uHigh);
    const uint64_t uDummies1 = uDummies - uDummies0;
    std::deque<uint64_t> aFile[3] = {runs(uHigh - uDummies0, uDummies0), runs(uLow - uDummies1, uDummies1),
                                     std::deque<uint64_t>()};
    // The textbook's first phase writes onto the empty file 2 as well.
    return simulate(aFile);
}
}

int main(int argc, char** argv)
{
    uint32_t uFirst = 2;
    uint32_t uLast = 1000;
    bool isRows = false;
    const char* sOptimum = nullptr;
    std::vector<char*> aNumber;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--rows") == 0)
            isRows = true;
        else if (std::strcmp(argv[i], "--optimum") == 0 && i + 1 < argc)
            sOptimum = argv[++i];
        else if (std::strcmp(argv[i], "--help") == 0)
        {
            std::puts(
                "usage: sortbench-polyphase-plan [FIRST LAST] [--rows] [--optimum CSV]\n"
                "Compares the polyphase merge's schedule with the textbook's for run counts FIRST..LAST\n"
                "(default 2..1000): phases and keys moved in initial runs' worth. --rows prints every\n"
                "count as CSV: runs,phases,textbook_phases,moved,textbook_moved. --optimum reads a table\n"
                "of the fewest keys moved (runs,optimum_moved,optimum_phases,...) and compares with it.");
            return 0;
        }
        else
            aNumber.push_back(argv[i]);
    }
    if (aNumber.size() == 2)
    {
        uFirst = uint32_t(std::strtoul(aNumber[0], nullptr, 10));
        uLast = uint32_t(std::strtoul(aNumber[1], nullptr, 10));
    }
    std::map<uint32_t, std::pair<unsigned long long, int>> aOptimum;
    if (sOptimum)
    {
        FILE* file = std::fopen(sOptimum, "r");
        if (!file)
        {
            std::perror(sOptimum);
            return 2;
        }
        char sLine[256];
        while (std::fgets(sLine, sizeof sLine, file))
        {
            unsigned uRuns = 0;
            unsigned long long uMoved = 0;
            int iPhases = 0;
            if (std::sscanf(sLine, "%u,%llu,%d", &uRuns, &uMoved, &iPhases) == 3)
                aOptimum[uRuns] = {uMoved, iPhases};
        }
        std::fclose(file);
    }
    if (isRows)
        std::puts("runs,phases,textbook_phases,moved,textbook_moved");
    uint32_t uFewer = 0, uSame = 0, uMore = 0, uCount = 0;
    uint32_t uAtOptimum = 0, uOffOptimum = 0;
    double movedRatioSum = 0, movedRatioMax = 0, movedRatioMin = 1e9;
    for (uint32_t uRuns = uFirst; uRuns <= uLast; ++uRuns)
    {
        const Outcome o = ours(uRuns);
        const Outcome t = textbook(uRuns);
        if (isRows)
            std::printf("%u,%d,%d,%llu,%llu\n", uRuns, o.iPhases, t.iPhases, static_cast<unsigned long long>(o.uMoved),
                        static_cast<unsigned long long>(t.uMoved));
        uFewer += o.iPhases < t.iPhases;
        uSame += o.iPhases == t.iPhases;
        uMore += o.iPhases > t.iPhases;
        const double ratio = double(o.uMoved) / double(t.uMoved);
        movedRatioSum += ratio;
        movedRatioMax = ratio > movedRatioMax ? ratio : movedRatioMax;
        movedRatioMin = ratio < movedRatioMin ? ratio : movedRatioMin;
        ++uCount;
        const auto optimum = aOptimum.find(uRuns);
        if (optimum != aOptimum.end())
        {
            const bool isAtOptimum = o.uMoved == optimum->second.first && o.iPhases == optimum->second.second;
            uAtOptimum += isAtOptimum;
            uOffOptimum += !isAtOptimum;
            if (!isAtOptimum)
                std::fprintf(stderr, "%u runs: %d phases, moved %llu; the table: %d phases, moved %llu\n", uRuns,
                             o.iPhases, static_cast<unsigned long long>(o.uMoved), optimum->second.second,
                             optimum->second.first);
        }
    }
    if (!isRows)
        std::printf(
            "run counts %u..%u: phases fewer than the textbook's %u, the same %u, more %u; keys moved / "
            "textbook's: mean %.3f, min %.3f, max %.3f\n",
            uFirst, uLast, uFewer, uSame, uMore, movedRatioSum / uCount, movedRatioMin, movedRatioMax);
    if (sOptimum && !isRows)
        std::printf("against the table: %u counts at the fewest keys moved in the same phases, %u not\n", uAtOptimum,
                    uOffOptimum);
    return uOffOptimum == 0 ? 0 : 1;
}
