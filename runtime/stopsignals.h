#ifndef SORTBENCH_STOPSIGNALS_H
#define SORTBENCH_STOPSIGNALS_H

#include <csignal>

// The signals that ask a program of the workbench to stop, set up in one
// place for the window and the terminal tools: Ctrl-C (SIGINT), a polite
// kill (SIGTERM), a closed terminal (SIGHUP) and SIGQUIT. Each program
// installs its own async-signal-safe handler; a file-size limit (SIGXFSZ)
// is ignored once, at start-up, so that it makes a write fail and be
// reported instead of killing the process.
namespace StopSignals
{
const int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

typedef void (*Handler)(int iSignal);

// Installs handler for every stop signal (interrupted system calls are
// restarted) and ignores SIGXFSZ.
void install(Handler handler);
// Only the SIGXFSZ part, for a program with no stop handler of its own.
void ignoreFileSizeLimit();
// The default actions again, for a child process that must die on a signal.
void restoreDefaults();
}

#endif
