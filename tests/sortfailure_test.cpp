#include <cerrno>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <system_error>

#include "runtime/sortfailure.h"
#include "testfiles.h"

namespace
{
// One failed transfer: how the stream comes to fail, the errno left before
// it, and the code and message the failure must carry.
struct StreamCase
{
    const char* sName;
    std::function<void(std::fstream&)> fail;
    bool isStreamCode;  // else the errno the transfer set
    int iError;         // what errnoOf tells in either case
    const char* sWhat;
};
}

class StreamFailureTest : public WorkingDirectoryTest
{
};

// Each case starts with an unrelated errno left by an earlier call. A
// transfer clears errno before it starts (the one at a file's end is told
// apart without that); a failure that set no errno must not report the
// stale one, and one that set its own must report that.
TEST_F(StreamFailureTest, ReportsTheTransfersOwnErrnoOrTheStreamsCodeNeverAStaleOne)
{
    const StreamCase aCase[] = {
        {"a read past the end, errno left from before",
         [this](std::fstream& file) {
             writeFile("empty.bin", {});
             file.open(path("empty.bin"), std::ios::in | std::ios::binary);
             errno = EACCES;  // an earlier call's
             char aByte[2];
             file.read(aByte, 2);
         },
         true, EIO, "cannot move keys: Input/output error"},
        {"a write on a stream that had failed before",
         [this](std::fstream& file) {
             file.open(path("out.bin"), std::ios::out | std::ios::binary);
             file.setstate(std::ios::failbit);
             errno = 0;
             file.write("ab", 2);
         },
         true, EIO, "cannot move keys: Input/output error"},
        {"an open of a missing file",
         [this](std::fstream& file) {
             errno = 0;
             file.open(path("missing.bin"), std::ios::in | std::ios::binary);
         },
         false, ENOENT, "cannot move keys: No such file or directory"},
        {"a write that the disk refused",
         [](std::fstream& file) {
             file.rdbuf()->pubsetbuf(nullptr, 0);
             file.open("/dev/full", std::ios::out | std::ios::binary);
             errno = 0;
             file.write("ab", 2);
         },
         false, ENOSPC, "cannot move keys: No space left on device"},
    };
    for (const StreamCase& testCase : aCase)
    {
        SCOPED_TRACE(testCase.sName);
        std::fstream file;
        errno = EACCES;
        testCase.fail(file);
        ASSERT_TRUE(file.fail());
        try
        {
            throwStreamFailure(file, "cannot move keys");
            ADD_FAILURE() << "no exception";
        }
        catch (const std::system_error& error)
        {
            EXPECT_EQ(&error.code().category(), testCase.isStreamCode ? &streamCategory() : &std::generic_category());
            EXPECT_EQ(errnoOf(error.code()), testCase.iError);
            EXPECT_STREQ(error.what(), testCase.sWhat);
            // Whoever tells failures by condition finds an I/O error.
            EXPECT_EQ(error.code() == std::errc::io_error, testCase.iError == EIO);
        }
    }
}
