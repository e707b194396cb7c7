#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <csignal>

#include "app/mainwindow.h"
#include "app/signalwatcher.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Qt's own dialogs and buttons speak the user's language where Qt ships
    // a translation; the program's own texts stay as they are.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale::system(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(&qtTranslator);
    // A termination request stops a running sort cleanly, then the window
    // closes; a file-size limit shows up as a failed write.
    SignalWatcher signalWatcher({SIGINT, SIGTERM, SIGHUP, SIGQUIT});
    signal(SIGXFSZ, SIG_IGN);
    MainWindow window;
    QObject::connect(&signalWatcher, &SignalWatcher::signalled, &window, &MainWindow::stopAndClose);
    window.show();
    return application.exec();
}
