#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "runtime/signalsafewrite.h"

namespace
{
// Both ends of a pipe, closed at the end of the test.
class Pipe
{
public:
    Pipe()
    {
        if (pipe2(aEnd, O_CLOEXEC) != 0)
            aEnd[0] = aEnd[1] = -1;
    }
    ~Pipe()
    {
        closeEnd(0);
        closeEnd(1);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int readEnd() const { return aEnd[0]; }
    int writeEnd() const { return aEnd[1]; }
    void closeEnd(int iEnd)
    {
        if (aEnd[iEnd] >= 0)
            close(aEnd[iEnd]);
        aEnd[iEnd] = -1;
    }

    std::string drained()
    {
        closeEnd(1);
        std::string sRead;
        char aByte[256];
        ssize_t iRead;
        while ((iRead = read(aEnd[0], aByte, sizeof aByte)) > 0)
            sRead.append(aByte, size_t(iRead));
        return sRead;
    }

private:
    int aEnd[2];
};
}

// What a handler writes arrives whole, and the code it interrupted finds
// errno as it left it.
TEST(SignalSafeWriteTest, TheTextArrivesWholeAndErrnoStays)
{
    Pipe pipe;
    ASSERT_GE(pipe.writeEnd(), 0);
    errno = ENOENT;
    SignalSafe::write(pipe.writeEnd(), "keys.bin");
    const char aByte[] = {1, 0, 2};
    SignalSafe::write(pipe.writeEnd(), aByte, sizeof aByte);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(pipe.drained(), std::string("keys.bin") + std::string(aByte, sizeof aByte));
}

// A write nobody can take (a reader gone, a full non-blocking pipe) ends
// quietly, errno kept, instead of failing the handler or spinning.
TEST(SignalSafeWriteTest, AWriteNobodyTakesEndsQuietly)
{
    struct sigaction ignore;
    struct sigaction previous;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    {
        Pipe gone;
        ASSERT_GE(gone.writeEnd(), 0);
        gone.closeEnd(0);
        errno = EEXIST;
        SignalSafe::write(gone.writeEnd(), "nobody reads this\n");
        EXPECT_EQ(errno, EEXIST);
    }
    {
        Pipe full;
        ASSERT_GE(full.writeEnd(), 0);
        ASSERT_EQ(fcntl(full.writeEnd(), F_SETFL, O_NONBLOCK), 0);
        const std::string sBlock(1 << 20, 'k');
        errno = EEXIST;
        SignalSafe::write(full.writeEnd(), sBlock.data(), sBlock.size());
        EXPECT_EQ(errno, EEXIST);
        const size_t uHeld = full.drained().size();
        EXPECT_GT(uHeld, 0u);
        EXPECT_LT(uHeld, sBlock.size());
    }
    sigaction(SIGPIPE, &previous, nullptr);
}
