#ifndef SORTBENCH_METHODS_H
#define SORTBENCH_METHODS_H

#include <cstdint>
#include <string>

// The sorting methods, one row each in methods.cpp: what the front ends,
// the checks before a sort and the window know of a method comes from its
// row, and every list of methods (the CLI's help, compare's default, the
// window's results) follows the table's order. A new method is its sorter,
// its tests, an enumerator here and a row there.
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
    // The window: the system figure shown beside the buffer maximum, what
    // the buffer setting does for the method (from the sorter's capacity
    // rules: the setting counts bytes, the buffers keys), and the words of
    // the figures line for its initial runs (nullptr for a method that makes
    // none) and for its merge passes, phases or partition steps.
    int iSystemFigure;
    const char* sBufferHelp;
    const char* sRunsLabel;
    const char* sPassesLabel;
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
    constexpr explicit MethodList(bool isMergeOnly) : isMergeOnly(isMergeOnly) {}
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
