// The window's program started from a shell: --help and --version answer
// without a display, and an unknown option is refused.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

TEST(SortbenchProgram, AnswersHelpAndVersionWithoutADisplayAndRefusesAnUnknownOption)
{
    for (const char* sOption : {"--version", "--help"})
    {
        const std::string sCommand = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '") +
                                     SORTBENCH_APP_PATH + "' " + sOption + " >/dev/null 2>&1";
        const int iStatus = std::system(sCommand.c_str());
        EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << sOption;
    }
    const int iStatus = std::system((std::string("'") + SORTBENCH_APP_PATH + "' --bogus >/dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 2);
}
