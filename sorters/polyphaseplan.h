#ifndef SORTBENCH_POLYPHASEPLAN_H
#define SORTBENCH_POLYPHASEPLAN_H

#include <cstdint>
#include <vector>

// How the polyphase merge (sorters/polyphasemerge.h) lays out the runs that
// run generation dealt one to one onto tmpfile0 and tmpfile1, among dummy
// runs, so that it ends in one run.
namespace PolyphasePlan
{
// How the merge starts from uRuns0 runs on tmpfile0 and uRuns1 on
// tmpfile1: the places each of the two files holds when the first phase
// starts, in file order (true where a real run goes, in the order the runs
// were written; false for a dummy), the dummies in front of tmpfile2, the
// phases the merge then takes (the fewest that dealing the runs one to one
// allows), and the keys it moves, in initial runs' worth with every run
// taken as equally long (the fewest for those phases).
struct Plan
{
    std::vector<bool> aIsReal0;
    std::vector<bool> aIsReal1;
    uint64_t uDummies2;
    int iPhases;
    uint64_t uMoved;
};

Plan PlanMerge(uint32_t uRuns0, uint32_t uRuns1);
}

#endif
