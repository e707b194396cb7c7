// The input of a merge sort: the sorters' own output and work files are
// refused as input, and an input that changes under the sort fails it
// instead of publishing a result that is neither the old file sorted nor
// the new one.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "jobs/methods.h"
#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "sortharness.h"
#include "testfiles.h"

// The merge sorters must not destroy an input that is their own output or
// one of their work files, and must say that they refused it.
class MergeInputRefusalTest : public WorkingDirectoryTest, public ::testing::WithParamInterface<SortJob::Method>
{
};

TEST_P(MergeInputRefusalTest, ItsOwnOutputOrAWorkFileIsRefusedAsInputAndLeftAlone)
{
    const std::vector<int16_t> aKey = {5, -1, 3, 3, 0};
    // The output, the first work file and the method's last one.
    const std::string sLastWorkFile =
        "tmpfile" + std::to_string(SortJob::methodRow(GetParam()).uWorkFileCount - 1) + ".bin";
    for (const std::string& sName : {std::string("SortedFile.bin"), std::string("tmpfile0.bin"), sLastWorkFile})
    {
        writeFile(sName, aKey);
        writeFile("other.bin", {1});
        EXPECT_THROW(SortJob::runSort(GetParam(), ("./" + sName).c_str(), 5, 100, 1), std::system_error) << sName;
        const SortJob::Outcome outcome = SortJob::run(GetParam(), ("./" + sName).c_str(), 5, 100, 1);
        EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed) << sName;
        EXPECT_EQ(outcome.iError, EINVAL) << sName;
        EXPECT_EQ(readFile(sName), aKey) << sName;
        std::vector<std::string> aExpected = {sName, "other.bin"};
        std::sort(aExpected.begin(), aExpected.end());
        EXPECT_EQ(listFiles(), aExpected);
        std::remove(sName.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(MergeMethods, MergeInputRefusalTest, ::testing::ValuesIn(SortJob::MERGE_METHODS),
                         [](const ::testing::TestParamInfo<SortJob::Method>& testInfo) {
                             return std::string(SortJob::methodName(testInfo.param));
                         });

class MergeInputTest : public SortHarnessTest
{
};

// An input that changes under a merge (overwritten in place, cut short, or
// replaced under its name) fails the sort: the result would be neither the
// old file sorted nor the new one. An earlier result stays, no work file
// is left, and the front end never announces a count it did not sort.
TEST_F(MergeInputTest, AnInputChangedDuringTheSortFailsIt)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(60000, KeyFile::Distribution::Random, 17);
    struct Change
    {
        const char* sName;
        void (*change)();
    };
    const Change aChange[] = {
        {"overwritten in the middle",
         [] {
             const int iFile = open("input.bin", O_WRONLY);
             const int16_t aNew[4] = {1, 2, 3, 4};
             EXPECT_EQ(pwrite(iFile, aNew, sizeof aNew, 50000), ssize_t(sizeof aNew));
             close(iFile);
         }},
        {"cut short", [] { EXPECT_EQ(truncate("input.bin", 30000), 0); }},
        {"replaced under its name", [] { EXPECT_EQ(rename("other.bin", "input.bin"), 0); }},
    };
    for (SortJob::Method method : SortJob::MERGE_METHODS)
    {
        // A method of one stage ends it with the sort: no hook runs during it.
        if (SortJob::methodRow(method).stepStage == SortProgress::Stage::None)
            continue;
        for (const Change& change : aChange)
        {
            SCOPED_TRACE(std::string(SortJob::methodName(method)) + ", " + change.sName);
            writeFile("input.bin", aKey);
            writeFile("other.bin", aKey);
            ageFile("input.bin");
            writeFile("SortedFile.bin", {9, 9});
            SortJob::Outcome outcome;
            {
                const AtFirstStageEnd atFirstStageEnd(change.change);
                outcome = SortJob::run(method, "input.bin", uint32_t(aKey.size()), 4000, 64);
            }
            EXPECT_EQ(outcome.status, SortJob::Outcome::Status::Failed);
            EXPECT_TRUE(outcome.isInputChanged);
            EXPECT_NE(outcome.sReason.find("changed"), std::string::npos) << outcome.sReason;
            EXPECT_EQ(readFile("SortedFile.bin"), (std::vector<int16_t>{9, 9}));
            std::remove("other.bin");
            EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "input.bin"}));
        }
    }
}
