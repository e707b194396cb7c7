/*
 * Checks that Durability::syncFile keeps events pumped during a slow sync, leaves a stop request
 * standing, and turns a failed sync into a std::system_error. The tests replace the sync call
 * through setSyncCall and count pumps through an observer. The fixture opens a temporary file for
 * each test and clears the hooks afterwards.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "runtime/durability.h"
#include "runtime/eventpump.h"

namespace
{
int iPumps = 0;
void countPump()
{
    ++iPumps;
}
// Asks at each pump, so the request arrives while the sync is still under way.
void countPumpAndAskToStop()
{
    ++iPumps;
    EventPump::requestStop();
}

// A disk that takes its time.
int slowSync(int iDescriptor)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return fsync(iDescriptor);
}

// Reports failure as fsync does, with -1 and errno, which the exception must carry as its code.
int failingSync(int)
{
    errno = EIO;
    return -1;
}

class DurabilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        iPumps = 0;
    }
    // The hooks and the stop request outlive a test, so they are cleared here for the next one.
    void TearDown() override
    {
        Durability::setSyncCall(nullptr);
        EventPump::setObserver(nullptr);
        EventPump::clearStop();
        std::fclose(file);
    }
    int descriptor() const { return fileno(file); }

    FILE* file = nullptr;
};
}

// The window keeps repainting through a long sync, and a stop asked for
// meanwhile neither cuts the sync short nor is lost.
TEST_F(DurabilityTest, ASlowSyncKeepsPumpingAndLeavesAStopForLater)
{
    // QCoreApplication keeps references to argc and argv, so both must outlive it.
    int argc = 1;
    char sName[] = "durability_test";
    char* argv[] = {sName, nullptr};
    QCoreApplication application(argc, argv);
    Durability::setSyncCall(slowSync);

    EventPump::setObserver(countPump);
    EXPECT_NO_THROW(Durability::syncFile(descriptor(), "slow.bin"));
    EXPECT_GE(iPumps, 3);

    iPumps = 0;
    EventPump::setObserver(countPumpAndAskToStop);
    EXPECT_NO_THROW(Durability::syncFile(descriptor(), "slow.bin"));
    EXPECT_GE(iPumps, 1);
    EXPECT_TRUE(EventPump::isStopRequested());
}

TEST_F(DurabilityTest, AFailedSyncThrowsItsError)
{
    Durability::setSyncCall(failingSync);
    try
    {
        Durability::syncFile(descriptor(), "broken.bin");
        FAIL() << "a failed sync must not pass";
    }
    catch (const std::system_error& error)
    {
        EXPECT_EQ(error.code().value(), EIO);
        EXPECT_NE(std::string(error.what()).find("cannot sync broken.bin"), std::string::npos) << error.what();
    }
}
