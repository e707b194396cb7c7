#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include "app/mainwindow.h"
#include "app/signalwatcher.h"
#include "jobs/methods.h"
#include "runtime/eventpump.h"
#include "runtime/standarddescriptors.h"

namespace
{
// The methods are named from their table.
std::string usage()
{
    return "Usage: sortbench [Qt options] [FILE]\n"
           "The external-sorting workbench: sorts files of 16-bit keys with the methods\n" +
           SortJob::methodNames(", ", " and ") +
           ",\n"
           "checks whether a file is sorted, and reports how long each method took.\n"
           "FILE, when given, is put into every page's file field.\n"
           "\n"
           "Options:\n"
           "  -h, --help  Show this help and exit.\n"
           "  --version   Show the version and exit.\n"
           "Qt's own options (such as -platform NAME) are taken as Qt takes them.\n";
}

// --help and --version are answered before the GUI starts, so that they
// work without a display. Returns -1 when the window should open.
int answerWithoutWindow(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::fputs(usage().c_str(), stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--version") == 0)
        {
            std::printf("sortbench %s\n", SORTBENCH_VERSION);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
    }
    return -1;
}
}

int main(int argc, char** argv)
{
    if (!StandardDescriptors::ensureOpen())
        return 1;
    const int iAnswered = answerWithoutWindow(argc, argv);
    if (iAnswered >= 0)
        return iAnswered;
    QApplication application(argc, argv);
    // What Qt left of the command line: at most one file, no option.
    QStringList aArgument;
    bool isAfterOptions = false;
    for (int i = 1; i < argc; ++i)
    {
        if (!isAfterOptions && std::strcmp(argv[i], "--") == 0)
        {
            isAfterOptions = true;
            continue;
        }
        if (!isAfterOptions && argv[i][0] == '-' && argv[i][1] != '\0')
        {
            std::fprintf(stderr, "sortbench: unknown option '%s' (see sortbench --help)\n", argv[i]);
            return 2;
        }
        aArgument.append(QFile::decodeName(argv[i]));
    }
    if (aArgument.size() > 1)
    {
        std::fputs("sortbench: one file at most (see sortbench --help)\n", stderr);
        return 2;
    }
    // Qt's own dialogs and buttons speak the user's language where Qt ships
    // a translation; the program's own texts stay as they are.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale::system(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(&qtTranslator);
    // A termination request stops a running sort cleanly, then the window
    // closes; a file-size limit shows up as a failed write.
    SignalWatcher signalWatcher;
    EventPump::install();
    MainWindow window;
    if (!aArgument.isEmpty())
        window.setFileName(aArgument.front());
    QObject::connect(&signalWatcher, &SignalWatcher::signalled, &window, &MainWindow::stopAndClose);
    window.show();
    return application.exec();
}
