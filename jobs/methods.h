#ifndef SORTBENCH_METHODS_H
#define SORTBENCH_METHODS_H

#include <cstdint>
#include <string>

#include "runtime/sortprogress.h"

// The sorting methods, one row each in methods.cpp: what the front ends,
// the checks before a sort and the window know of a method comes from its
// row, and every list of methods (the CLI's help, compare's default, the
// window's results) follows the table's order. A row holds facts only; the
// words the front ends show for a method live with them (app/methodtexts.h,
// tools/methodwords.h). README.md's "Adding a method" lists the steps.
namespace SortJob
{
enum class Method
{
    Multiway,
    ReplacementSelection,
    Polyphase,
    Quicksort
};

// Runs a method's sorter once on the first uKeyQuantity keys of the file;
// a failure comes out as the sorter's exception.
typedef void (*Sorter)(const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize);

struct MethodRow
{
    Method method;
    // The name in the CLI (--method, --methods), the window's results, the
    // CSV and the charts.
    const char* sName;
    Sorter sort;
    // Rewrites its input; a merge writes "SortedFile.bin" instead.
    bool isInPlace;
    // The work files "tmpfile0.bin" ... it uses, the names refused as its
    // input; none for an in-place sort.
    unsigned uWorkFileCount;
    // The largest buffer setting is the budget less this.
    uint32_t uBufferReserve;
    // Its colour in every chart, window and compare alike ("#rrggbb",
    // colour-blind safe), so that a method is known by its colour.
    const char* sColour;
    // The system figure that the window's buffer tool tip shows beside the
    // largest buffer setting ("Sistema").
    int iSystemFigure;
    // It makes initial runs (SortProgress::Stage::RunGeneration) before its
    // steps; the quicksort makes none.
    bool isMakingRuns;
    // The kind of step its passes figure counts: a balanced merge's passes
    // (MergePass), the polyphase's phases (MergePhase), the quicksort's
    // partition steps (Partition); None for a method that takes no steps.
    SortProgress::Stage stepStage;
};

const MethodRow& methodRow(Method method);

// The methods in the table's order, every one or the merge methods only
// (those that do not sort in place). Usable as a range, with std::begin
// and std::end, and in ::testing::ValuesIn, at any time.
class MethodList
{
public:
    typedef Method value_type;
    typedef const Method* const_iterator;
    constexpr explicit MethodList(bool isMergesOnly) : isMergeOnly(isMergesOnly) {}
    const Method* begin() const;
    const Method* end() const;

private:
    bool isMergeOnly;
};
constexpr MethodList ALL_METHODS(false);
constexpr MethodList MERGE_METHODS(true);

// The method named sName, as methodName() names it; false when none is.
bool parseMethod(const std::string& sName, Method& method);
// Every method's name in the table's order, sBetween between two of them
// and sBeforeLast before the last: "multiway, replacement, polyphase or
// quicksort" with ", " and " or ".
std::string methodNames(const char* sBetween, const char* sBeforeLast);

const char* methodName(Method method);
const char* methodColour(Method method);
bool isMergeMethod(Method method);

// The largest buffer setting the window offers for the method and budget:
// the budget less the method's reserve, 0 when that leaves nothing.
uint32_t maxBufferSetting(Method method, uint32_t uMemorySize);
}

#endif
