#include "jobs/methods.h"

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "runtime/workfileset.h"
#include "sorters/balancedmerge_multipath.h"
#include "sorters/balancedmerge_replacementselection.h"
#include "sorters/polyphasemerge.h"
#include "sorters/quicksort.h"

namespace SortJob
{
namespace
{
// Gives every sorter class the same plain function signature, so that a row can store it as a
// pointer. Each call constructs its own sorter, which is destroyed on return or when an exception
// passes through.
template <class SorterClass>
void runSorter(const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize)
{
    SorterClass sorter;
    sorter.Sort(sFileName, uKeyQuantity, uMemorySize, uBufferSize);
}

// One row per enumerator, in its order, one field a line, named as in
// MethodRow. The colours are Okabe and Ito's: told apart with any colour
// vision.
constexpr MethodRow METHOD_TABLE[] = {
    {
        Method::Multiway,                    // method
        "multiway",                          // sName
        runSorter<BalancedMerge_Multipath>,  // sort
        false,                               // isInPlace
        6,                                   // uWorkFileCount
        6,                                   // uBufferReserve
        "#0072b2",                           // sColour
        8192,                                // iSystemFigure
        true,                                // isMakingRuns
        SortProgress::Stage::MergePass,      // stepStage
    },
    {
        Method::ReplacementSelection,                   // method
        "replacement",                                  // sName
        runSorter<BalancedMerge_ReplacementSelection>,  // sort
        false,                                          // isInPlace
        6,                                              // uWorkFileCount
        6,                                              // uBufferReserve
        "#e69f00",                                      // sColour
        8192,                                           // iSystemFigure
        true,                                           // isMakingRuns
        SortProgress::Stage::MergePass,                 // stepStage
    },
    {
        Method::Polyphase,                // method
        "polyphase",                      // sName
        runSorter<PolyphaseMerge>,        // sort
        false,                            // isInPlace
        3,                                // uWorkFileCount
        12,                               // uBufferReserve
        "#009e73",                        // sColour
        2048,                             // iSystemFigure
        true,                             // isMakingRuns
        SortProgress::Stage::MergePhase,  // stepStage
    },
    {
        Method::Quicksort,               // method
        "quicksort",                     // sName
        runSorter<Quicksort>,            // sort
        true,                            // isInPlace
        0,                               // uWorkFileCount
        6,                               // uBufferReserve
        "#cc79a7",                       // sColour
        8192,                            // iSystemFigure
        false,                           // isMakingRuns
        SortProgress::Stage::Partition,  // stepStage
    },
};
constexpr size_t METHOD_COUNT = std::size(METHOD_TABLE);

// What every row must hold, checked as the table is compiled.
constexpr bool isEachRowSound()
{
    for (size_t i = 0; i < METHOD_COUNT; ++i)
    {
        const MethodRow& row = METHOD_TABLE[i];
        // methodRow() finds a row by its enumerator's value.
        if (row.method != Method(i))
            return false;
        // The work files are cleared, locked and refused as input by name,
        // up to the most that WorkFileSet knows.
        if (row.isInPlace != (row.uWorkFileCount == 0) || row.uWorkFileCount > WorkFileSet::MAX_FILE_COUNT)
            return false;
        if (std::string_view(row.sName).empty() || row.uBufferReserve == 0)
            return false;
        // Run generation is the stage before the steps, never one of them.
        if (row.stepStage == SortProgress::Stage::RunGeneration)
            return false;
    }
    return true;
}
static_assert(isEachRowSound(),
              "a row is out of its enumerator's place, or its work files, reserve or kind of step are wrong");

// A name or colour shared by two rows would make one method another's.
constexpr bool isEachNameAndColourOwn()
{
    for (size_t i = 0; i < METHOD_COUNT; ++i)
    {
        // Starting at i + 1 compares each pair once and never a row with itself: four rows give
        // six pairs.
        for (size_t j = i + 1; j < METHOD_COUNT; ++j)
        {
            // One side must be a string_view: two plain char pointers would compare addresses, not
            // characters.
            if (std::string_view(METHOD_TABLE[i].sName) == METHOD_TABLE[j].sName ||
                std::string_view(METHOD_TABLE[i].sColour) == METHOD_TABLE[j].sColour)
                return false;
        }
    }
    return true;
}
static_assert(isEachNameAndColourOwn(), "two methods share a name or a colour");

// Both vectors are function statics, filled on the first call whichever list is asked for, so a
// MethodList also works during another file's static initialisation. They are not changed
// afterwards, so pointers into them stay valid between calls.
const std::vector<Method>& listed(bool isMergeOnly)
{
    static const std::vector<Method> aAll = [] {
        std::vector<Method> aMethod;
        for (const MethodRow& row : METHOD_TABLE)
            aMethod.push_back(row.method);
        return aMethod;
    }();
    static const std::vector<Method> aMerge = [] {
        std::vector<Method> aMethod;
        for (const MethodRow& row : METHOD_TABLE)
        {
            if (!row.isInPlace)
                aMethod.push_back(row.method);
        }
        return aMethod;
    }();
    return isMergeOnly ? aMerge : aAll;
}
}

const MethodRow& methodRow(Method method)
{
    // A negative enumerator value becomes a huge size_t, so the single comparison below rejects
    // values on both sides of the table. An enumerator appended without a row also ends there.
    const size_t iRow = size_t(method);
    if (iRow >= METHOD_COUNT)
        throw std::logic_error("a sorting method without a row in the table");
    return METHOD_TABLE[iRow];
}

const Method* MethodList::begin() const
{
    return listed(isMergeOnly).data();
}

const Method* MethodList::end() const
{
    // begin() calls listed() separately with the same flag and gets the same vector, which makes
    // the two pointers one range.
    const std::vector<Method>& aMethod = listed(isMergeOnly);
    return aMethod.data() + aMethod.size();
}

// The match is exact, case included: "Multiway" is not found. On false, method keeps the value the
// caller gave it.
bool parseMethod(const std::string& sName, Method& method)
{
    for (const MethodRow& row : METHOD_TABLE)
    {
        if (sName == row.sName)
        {
            method = row.method;
            return true;
        }
    }
    return false;
}

std::string methodNames(const char* sBetween, const char* sBeforeLast)
{
    std::string sNames;
    for (size_t i = 0; i < METHOD_COUNT; ++i)
    {
        // With four rows, indexes 1 and 2 are preceded by sBetween and index 3 by sBeforeLast; a
        // lone name would get neither.
        if (i > 0)
            sNames += i + 1 == METHOD_COUNT ? sBeforeLast : sBetween;
        sNames += METHOD_TABLE[i].sName;
    }
    return sNames;
}

const char* methodName(Method method)
{
    return methodRow(method).sName;
}

const char* methodColour(Method method)
{
    return methodRow(method).sColour;
}

bool isMergeMethod(Method method)
{
    return !methodRow(method).isInPlace;
}

uint32_t maxBufferSetting(Method method, uint32_t uMemorySize)
{
    const uint32_t uReserve = methodRow(method).uBufferReserve;
    // Comparing first keeps the unsigned subtraction from wrapping. With a reserve of 8192, a
    // budget of 100000000 gives 99991808, and one of 8192 or less gives 0.
    return uMemorySize > uReserve ? uMemorySize - uReserve : 0;
}
}
