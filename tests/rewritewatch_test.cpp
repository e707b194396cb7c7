// The watch for another program writing a file: it sees a writer close the
// file, and says when it cannot watch (the system's limit of inotify
// watches reached), instead of seeing nothing in silence.
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

#include "runtime/rewritewatch.h"
#include "testfiles.h"

namespace
{
// What inotify_add_watch answers once the user's watches are all taken.
int refuseWatch(int, const char*, uint32_t)
{
    errno = ENOSPC;
    return -1;
}

// Another program's write: its own descriptor, written and closed.
void writeAndClose(const char* sName)
{
    const int iFile = open(sName, O_WRONLY);
    ASSERT_GE(iFile, 0);
    const int16_t aKey[2] = {5, 6};
    EXPECT_EQ(pwrite(iFile, aKey, sizeof aKey, 0), ssize_t(sizeof aKey));
    close(iFile);
}

class RewriteWatchTest : public WorkingDirectoryTest
{
protected:
    void TearDown() override
    {
        RewriteWatch::setAddWatchCall(nullptr);
        WorkingDirectoryTest::TearDown();
    }
};
}

TEST_F(RewriteWatchTest, SeesAnotherWriterOrSaysItCannotWatch)
{
    const struct
    {
        const char* sName;
        RewriteWatch::AddWatchCall addWatch;
        bool isWatching;
        bool isRewrittenSeen;
    } CASES[] = {
        {"a watch set up", nullptr, true, true},
        {"no watch left to set up", refuseWatch, false, false},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sName);
        writeFile("keys.bin", std::vector<int16_t>{1, 2, 3, 4});
        RewriteWatch::setAddWatchCall(testCase.addWatch);
        const int iFile = open("keys.bin", O_RDWR);
        ASSERT_GE(iFile, 0);
        {
            RewriteWatch watch(iFile);
            EXPECT_EQ(watch.isWatching(), testCase.isWatching);
            EXPECT_FALSE(watch.isRewritten());
            writeAndClose("keys.bin");
            EXPECT_EQ(watch.isRewritten(), testCase.isRewrittenSeen);
            // Once seen, a rewrite stays seen; a watch that cannot watch stays blind.
            EXPECT_EQ(watch.isRewritten(), testCase.isRewrittenSeen);
            EXPECT_EQ(watch.isWatching(), testCase.isWatching);
        }
        close(iFile);
    }
}
