// The table of the sorting methods against the sorters it names: the work
// files a row gives are exactly those its sorter takes as its own. The
// table's own consistency (places, names, colours) is checked as it
// compiles.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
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
// itself refuses as its input (EINVAL, the file left as it is). A row with
// too few would let a sort start only for its sorter to fail it, and
// compare would not clean the files it missed; a row with too many would
// refuse inputs the sorter takes.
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
            EXPECT_EQ(outcome.status == SortJob::Outcome::Status::Failed && outcome.iError == EINVAL, isOwned)
                << outcome.sReason;
            EXPECT_EQ(histogramOf(readFile(sName)), histogramOf(aKey));
            std::remove(sName.c_str());
            std::remove(WorkFileSet::SORTED_FILE_NAME);
        }
    }
}
