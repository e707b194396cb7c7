/*
 * Sets the actions for the signals in SIGNALS, and SIGXFSZ apart from them.
 */
#include "runtime/stopsignals.h"

#include <cstring>

namespace StopSignals
{
void install(Handler handler)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int iSignal : SIGNALS)
        sigaction(iSignal, &action, nullptr);
    ignoreFileSizeLimit();
}

void ignoreFileSizeLimit()
{
    signal(SIGXFSZ, SIG_IGN);
}

// SIGXFSZ stays ignored, since it is not in SIGNALS.
void restoreDefaults()
{
    for (int iSignal : SIGNALS)
        signal(iSignal, SIG_DFL);
}
}
