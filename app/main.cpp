#include <QApplication>
#include <csignal>

#include "app/mainwindow.h"
#include "app/signalwatcher.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // A termination request stops a running sort cleanly, then the window
    // closes; a file-size limit shows up as a failed write.
    SignalWatcher signalWatcher({SIGINT, SIGTERM, SIGHUP, SIGQUIT});
    signal(SIGXFSZ, SIG_IGN);
    MainWindow window;
    QObject::connect(&signalWatcher, &SignalWatcher::signalled, &window, &MainWindow::stopAndClose);
    window.show();
    return application.exec();
}
