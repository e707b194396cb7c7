// The window losing its display in the middle of an in-place quicksort.
// Qt's xcb platform ends the process with exit(1) ("The X11 connection
// broke") from inside event processing, which the quicksort runs at its
// pump points while it holds keys in memory. The window runs here on a real
// X server of the test's own (Xvfb), in a child process, sorting with the
// buffer setting of 1 so that the sort lasts; once the file has begun to
// change, the server is killed, and the file must still hold exactly its
// original keys.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include "app/mainwindow.h"
#include "keyfiles/keyfile.h"
#include "runtime/eventpump.h"
#include "testfiles.h"

namespace
{
const char* const CHILD_OPTION = "--window-on-display";
const char* const XVFB_PATH = "/usr/bin/Xvfb";
// More keys than an area holds at 100 mb (about 4.17 million): the sort
// reads a full area, one key per system call, before it writes a key, then
// holds the area while it partitions the rest. (A file that fits the area
// is written back in a moment, too soon to be caught in the middle.)
const size_t KEY_COUNT = 4400000;

// The child: the window on the display in DISPLAY, its quicksort page set
// as a user would set it, and its Sort! button pressed once the event loop
// runs. Returns only if the window closes.
int runWindow(const char* sFileName)
{
    static int argc = 1;
    static char sName[] = "lostdisplay_test";
    static char* argv[] = {sName, nullptr};
    QApplication application(argc, argv);
    EventPump::install();
    MainWindow window;
    window.setFileName(QFile::decodeName(sFileName));
    window.findChild<QTabWidget*>("tabWidget")->setCurrentIndex(2);
    window.findChild<QRadioButton*>("radioButton_Memory_100mb_Quicksort")->click();
    window.findChild<QSpinBox*>("spinBox_BufferSize_Quicksort")->setValue(1);
    window.show();
    QPushButton* sort = window.findChild<QPushButton*>("pushButton_Sort_Quicksort");
    QTimer::singleShot(0, sort, &QPushButton::click);
    return application.exec();
}

// Whether the process ended before the deadline; its wait status in *pStatus.
bool waitEnded(pid_t pid, int iDeadlineMs, int* pStatus)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(iDeadlineMs);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (waitpid(pid, pStatus, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void killAndReap(pid_t pid)
{
    int status = 0;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

// Starts Xvfb on a display number it picks itself (-displayfd) and returns
// that number, or -1.
int startServer(pid_t& server)
{
    int aPipe[2];
    if (pipe(aPipe) != 0)
        return -1;
    server = fork();
    if (server == 0)
    {
        close(aPipe[0]);
        const std::string sDescriptor = std::to_string(aPipe[1]);
        const int iNull = open("/dev/null", O_WRONLY);
        dup2(iNull, STDOUT_FILENO);
        dup2(iNull, STDERR_FILENO);
        execl(XVFB_PATH, XVFB_PATH, "-displayfd", sDescriptor.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(aPipe[1]);
    std::string sNumber;
    char c;
    while (read(aPipe[0], &c, 1) == 1 && c != '\n')
        sNumber += c;
    close(aPipe[0]);
    return sNumber.empty() ? -1 : std::atoi(sNumber.c_str());
}

std::vector<unsigned char> fileBytes(const std::string& sName)
{
    std::vector<unsigned char> aByte;
    FILE* file = std::fopen(sName.c_str(), "rb");
    if (file == nullptr)
        return aByte;
    unsigned char aBlock[1 << 16];
    for (size_t uRead; (uRead = std::fread(aBlock, 1, sizeof aBlock, file)) > 0;)
        aByte.insert(aByte.end(), aBlock, aBlock + uRead);
    std::fclose(file);
    return aByte;
}

std::string fileText(const std::string& sName)
{
    const std::vector<unsigned char> aByte = fileBytes(sName);
    return std::string(aByte.begin(), aByte.end());
}

// Keys of the input that the file no longer holds.
size_t keysMissing(const std::vector<int16_t>& aBefore, const std::vector<int16_t>& aAfter)
{
    const auto before = KeyFile::histogram(aBefore, 0, aBefore.size());
    const auto after = KeyFile::histogram(aAfter, 0, aAfter.size());
    size_t uMissing = 0;
    for (size_t i = 0; i < before.size(); ++i)
        uMissing += before[i] > after[i] ? size_t(before[i] - after[i]) : 0;
    return uMissing;
}
}

class LostDisplayTest : public WorkingDirectoryTest
{
};

TEST_F(LostDisplayTest, ADisplayLostDuringAQuicksortLosesNoKey)
{
    if (access(XVFB_PATH, X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    const std::vector<int16_t> aKey = KeyFile::makeKeys(KEY_COUNT, KeyFile::Distribution::Random, 41);
    writeFile("UnsortedFile.bin", aKey);
    const std::vector<unsigned char> aOriginal = fileBytes("UnsortedFile.bin");

    pid_t server = -1;
    const int iDisplay = startServer(server);
    if (iDisplay < 0)
    {
        if (server > 0)
            killAndReap(server);
        GTEST_SKIP() << "Xvfb did not start";
    }
    char sSelf[4096];
    const ssize_t iLength = readlink("/proc/self/exe", sSelf, sizeof sSelf - 1);
    ASSERT_GT(iLength, 0);
    sSelf[iLength] = '\0';
    const std::string sDisplay = ":" + std::to_string(iDisplay);
    const pid_t window = fork();
    if (window == 0)
    {
        setenv("DISPLAY", sDisplay.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // The window ends through exit() with everything it built alive: no
        // leak to report in a sanitizer build, whose report would change the
        // exit status.
        const char* sOptions = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(sOptions != nullptr ? sOptions : "") + ":detect_leaks=0").c_str(), 1);
        const int iErrors = open("window.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(iErrors, STDERR_FILENO);
        execl(sSelf, sSelf, CHILD_OPTION, "UnsortedFile.bin", static_cast<char*>(nullptr));
        _exit(127);
    }

    // The sort has begun to move keys once the file's bytes change.
    bool isChanged = false;
    int status = 0;
    bool isWindowEnded = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
    while (!isChanged && !isWindowEnded && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        isChanged = fileBytes("UnsortedFile.bin") != aOriginal;
        isWindowEnded = waitpid(window, &status, WNOHANG) == window;
    }
    // Well into the moving of keys, the display goes as a crashed server's
    // does: every connection breaks.
    if (isChanged)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    killAndReap(server);
    if (!isWindowEnded)
        isWindowEnded = waitEnded(window, 10000, &status);
    if (!isWindowEnded)
    {
        killAndReap(window);
        ADD_FAILURE() << "the window did not end when its display went";
    }
    const std::string sErrors = fileText("window.err");
    ASSERT_TRUE(isChanged) << "the sort never began to move keys; the window said: " << sErrors;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << ": " << sErrors;

    const std::vector<int16_t> aResult = readFile("UnsortedFile.bin");
    EXPECT_EQ(aResult.size(), aKey.size());
    EXPECT_EQ(KeyFile::histogram(aResult, 0, aResult.size()), KeyFile::histogram(aKey, 0, aKey.size()))
        << keysMissing(aKey, aResult) << " keys of " << aKey.size() << " are missing";
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], CHILD_OPTION) == 0)
        return runWindow(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
