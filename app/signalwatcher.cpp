/*
 * The pipe is kept in a file-level array because a signal handler receives only the signal number.
 * The constructor opens it before installing the handler, and the destructor closes both ends and
 * resets them to -1.
 */
#include "app/signalwatcher.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "runtime/signalsafewrite.h"
#include "runtime/stopsignals.h"

namespace
{
int aPipe[2] = {-1, -1};

void onSignal(int)
{
    // A full pipe already holds a wake-up.
    const char byte = 1;
    SignalSafe::write(aPipe[1], &byte, 1);
}
}

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent), notifier(nullptr)
{
    if (pipe2(aPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier = new QSocketNotifier(aPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SignalWatcher::onReadable);
    StopSignals::install(onSignal);
}

SignalWatcher::~SignalWatcher()
{
    delete notifier;
    if (aPipe[0] >= 0)
    {
        close(aPipe[0]);
        close(aPipe[1]);
        aPipe[0] = aPipe[1] = -1;
    }
}

void SignalWatcher::onReadable()
{
    char aByte[64];
    // Reads until the non-blocking pipe is empty, so three signals that arrive before the event
    // loop runs give one signalled().
    while (read(aPipe[0], aByte, sizeof aByte) > 0)
    {
    }
    emit signalled();
}
