// The table of the sorting methods against the sorters it names: the work
// files a row gives are exactly those its sorter takes as its own. The
// table's own consistency (places, names, colours) is checked as it
// compiles.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "jobs/methods.h"
#include "jobs/sortjob.h"
#include "runtime/workfileset.h"
#include "sortharness.h"
#include "testfiles.h"

class MethodsTest : public SortHarnessTest
{
};

// The front ends refuse, from the row, the work-file names that the sorter
// itself refuses as its input (EINVAL, the file left as it is), and the
// sorter sorts an input under any other work-file name. A row with too few
// would let a sort start only for its sorter to fail it, and compare would
// not clean the files it missed; a row with too many would refuse inputs
// the sorter takes.
TEST_F(MethodsTest, ARowsWorkFilesAreTheOnesItsSorterRefusesAsInput)
{
    const std::vector<int16_t> aKey = {5, -1, 3, 3, 0, 9};
    for (SortJob::Method method : SortJob::MERGE_METHODS)
    {
        const unsigned uCount = SortJob::methodRow(method).uWorkFileCount;
        for (unsigned i = 0; i < WorkFileSet::MAX_FILE_COUNT; ++i)
        {
            const std::string sName = WorkFileSet::name(i);
            SCOPED_TRACE(std::string(SortJob::methodName(method)) + " " + sName);
            writeFile(sName, aKey);
            const bool isOwned = i < uCount;
            EXPECT_EQ(SortJob::checkInput(method, sName) == SortJob::Problem::SorterOwnedFile, isOwned);
            const SortJob::Outcome outcome = SortJob::run(method, sName.c_str(), uint32_t(aKey.size()), 400, 16);
            if (isOwned)
            {
                EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed) << outcome.sReason;
                EXPECT_EQ(outcome.iError, EINVAL) << outcome.sReason;
                EXPECT_FALSE(exists(WorkFileSet::SORTED_FILE_NAME));
            }
            else
            {
                EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Sorted) << outcome.sReason;
                const std::vector<int16_t> aResult = readFile(WorkFileSet::SORTED_FILE_NAME);
                EXPECT_EQ(histogramOf(aResult), histogramOf(aKey));
                EXPECT_TRUE(std::is_sorted(aResult.begin(), aResult.end()));
            }
            EXPECT_EQ(readFile(sName), aKey);
            std::remove(sName.c_str());
            std::remove(WorkFileSet::SORTED_FILE_NAME);
        }
    }
}
