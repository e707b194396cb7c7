/*
 * Turns a stop signal into a clean end. install() hooks up onSignal, which asks a running sort to
 * stop and returns; with no sort running it kills the child, removes the listed paths and exits.
 * The list is a fixed array because a signal handler must not allocate.
 */
#include "tools/interruption.h"

#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

#include "cmdline/commandline.h"
#include "keyfiles/outputfile.h"
#include "runtime/eventpump.h"
#include "runtime/signalsafewrite.h"
#include "runtime/stopsignals.h"

namespace Cli
{
namespace Interruption
{
volatile sig_atomic_t isSorting = 0;
volatile pid_t child = 0;

namespace
{
const size_t MAX_PATHS = 16;
const size_t MAX_PATH_LENGTH = 4096;
char aPath[MAX_PATHS][MAX_PATH_LENGTH];
volatile sig_atomic_t uPathCount = 0;

void onSignal(int)
{
    if (isSorting)
    {
        if (!EventPump::isStopRequested())
            SignalSafe::write(STDERR_FILENO, "\nsortbench-cli: stopping the sort\n");
        EventPump::requestStop();
        return;
    }
    if (child > 0)
        kill(child, SIGKILL);
    OutputFile::removeTemporary();
    for (sig_atomic_t i = 0; i < uPathCount; ++i)
    {
        // The kind is not recorded, so both calls are tried and the wrong one simply fails.
        unlink(aPath[i]);
        rmdir(aPath[i]);
    }
    SignalSafe::write(STDERR_FILENO, "\nsortbench-cli: interrupted\n");
    _exit(CommandLine::ExitStatus::INTERRUPTED);
}
}

void removeOnInterrupt(const std::string& sPath)
{
    if (uPathCount < sig_atomic_t(MAX_PATHS) && sPath.size() < MAX_PATH_LENGTH)
    {
        // The count rises after the copy, so the handler's loop stops short of an entry still
        // being filled.
        std::memcpy(aPath[uPathCount], sPath.c_str(), sPath.size() + 1);
        uPathCount = uPathCount + 1;
    }
}

void forgetPaths()
{
    uPathCount = 0;
}

void install()
{
    StopSignals::install(onSignal);
}

void resetInChild()
{
    StopSignals::restoreDefaults();
    // A fork does not inherit this setting, so the child has to make it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}
}
}
