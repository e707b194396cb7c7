#ifndef SORTBENCH_SIGNALWATCHER_H
#define SORTBENCH_SIGNALWATCHER_H

#include <QObject>

class QSocketNotifier;

// Turns Unix signals into a Qt signal on the GUI thread: the handler only
// writes a byte to a pipe (all it may safely do), and a socket notifier on
// the other end emits signalled() from the event loop, also from the event
// pumps inside a running sort. One watcher per process.
class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    // Watches the stop signals (runtime/stopsignals.h).
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

signals:
    void signalled();

private:
    void onReadable();

    QSocketNotifier* notifier;
};

#endif
