// The window on its ways out of an action, on Qt's offscreen platform: a
// close during a sort ends without a box to answer, and a file that cannot
// be looked at any more when its keys are counted is an error, not an empty
// file. Modal boxes are read and closed by the window fixture's watcher.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QStringList>

#include "app/mainwindow.h"
#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "runtime/durability.h"
#include "runtime/eventpump.h"
#include "testfiles.h"
#include "windowfixture.h"

namespace
{
// Another process removing the file at the worst moment: right after the
// window's checks have looked at it (their last access() with this mode),
// before it counts the keys. Every other access() is the system's own.
std::string sVanishingFile;
int iVanishingAfterMode = 0;

std::function<void()> onSort;
int iSortCalls = 0;

void standInRunner(SortJob::Method, const char*, uint32_t, uint32_t, uint32_t)
{
    ++iSortCalls;
    if (onSort)
        onSort();
}

QStringList aWarning;

void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& sMessage)
{
    // The platform plugin has its own warnings.
    if (type == QtWarningMsg && sMessage.startsWith("sortbench:"))
        aWarning.append(sMessage);
}
}

extern "C" int access(const char* sPath, int iMode) noexcept
{
    const int iResult = faccessat(AT_FDCWD, sPath, iMode, 0);
    if (!sVanishingFile.empty() && sVanishingFile == sPath && iMode == iVanishingAfterMode)
    {
        const int iError = errno;
        sVanishingFile.clear();
        unlink(sPath);
        errno = iError;
    }
    return iResult;
}

class MainWindowExitTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        aWarning.clear();
        iSortCalls = 0;
        previousHandler = qInstallMessageHandler(recordWarning);
    }

    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        WindowTest::TearDown();
        onSort = nullptr;
        sVanishingFile.clear();
    }

    QtMessageHandler previousHandler = nullptr;
};

// The close that stops a sort is answered: the window goes without a box,
// and one line on stderr says what became of the file. A failure other than
// the stop is still shown, unless a signal closes the window, which leaves
// nobody to answer a box.
TEST_F(MainWindowExitTest, AStoppedSortClosesTheWindowWithoutABox)
{
    enum class Sorter
    {
        Real,      // the real sort, which the stop interrupts at its next pump
        DiskFull,  // a stand-in whose write fails as the close comes
    };
    const struct
    {
        const char* sButton;
        bool isSignalled;
        Sorter sorter;
        const char* sBox;  // nullptr: no box at all
        const char* sLine;
    } CASES[] = {
        {"pushButton_Sort_BalancedMerge", false, Sorter::Real, nullptr,
         "sortbench: sort interrupted; no result was written and ./UnsortedFile.bin is unchanged"},
        {"pushButton_Sort_PolyphaseMerge", true, Sorter::Real, nullptr,
         "sortbench: sort interrupted; no result was written and ./UnsortedFile.bin is unchanged"},
        {"pushButton_Sort_Quicksort", false, Sorter::Real, nullptr,
         "sortbench: sort interrupted; ./UnsortedFile.bin keeps all its keys"},
        {"pushButton_Sort_Quicksort", true, Sorter::Real, nullptr,
         "sortbench: sort interrupted; ./UnsortedFile.bin keeps all its keys"},
        {"pushButton_Sort_BalancedMerge", false, Sorter::DiskFull, "Falha na ordenação!", nullptr},
        {"pushButton_Sort_Quicksort", true, Sorter::DiskFull, nullptr,
         "sortbench: cannot write keys: No space left on device"},
    };
    // Enough keys for the quicksort to reach a pump point before it is done.
    const std::vector<int16_t> aKey = KeyFile::makeKeys(300000, KeyFile::Distribution::Random, 31);
    const std::vector<int16_t> aEarlier = {5, 6, 7};
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(std::string(testCase.sButton) + (testCase.isSignalled ? " signalled" : " closed"));
        window.reset(new MainWindow);
        window->show();
        shown.aTexts.clear();
        aWarning.clear();
        writeFile("UnsortedFile.bin", aKey);
        writeFile("SortedFile.bin", aEarlier);
        onSort = [&testCase, this] {
            if (testCase.isSignalled)
                window->stopAndClose();
            else
                window->close();
            // The close waits for the sort.
            EXPECT_TRUE(window->isVisible());
            if (testCase.sorter == Sorter::DiskFull)
                throw std::system_error(ENOSPC, std::generic_category(), "cannot write keys");
        };
        // After the stand-in, the real sort, with the stop already asked for.
        SortJob::setRunner([](SortJob::Method method, const char* sFileName, uint32_t uKeyQuantity,
                              uint32_t uMemorySize, uint32_t uBufferSize) {
            standInRunner(method, sFileName, uKeyQuantity, uMemorySize, uBufferSize);
            SortJob::setRunner(nullptr);
            SortJob::runSort(method, sFileName, uKeyQuantity, uMemorySize, uBufferSize);
        });
        click(testCase.sButton);
        QApplication::processEvents();

        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(shown.aTexts, testCase.sBox == nullptr ? QStringList() : QStringList{testCase.sBox});
        EXPECT_EQ(aWarning, testCase.sLine == nullptr ? QStringList() : QStringList{testCase.sLine});
        EXPECT_TRUE(window->findChild<QLabel*>("label_Time")->isHidden()) << "the sort finished before the stop";
        // Every key is still in the input; an earlier result stays as it was.
        const std::vector<int16_t> aInput = readFile("UnsortedFile.bin");
        EXPECT_EQ(KeyFile::histogram(aInput, 0, aInput.size()), KeyFile::histogram(aKey, 0, aKey.size()));
        EXPECT_EQ(readFile("SortedFile.bin"), aEarlier);
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "UnsortedFile.bin"}));
        SortJob::setRunner(nullptr);
    }
}

// The file goes after the checks have passed it and before its keys are
// counted: the size cannot be read, which is said, and nothing is sorted or
// checked (a size of 0 would check as sorted and sort as done).
TEST_F(MainWindowExitTest, ASizeThatCannotBeReadIsAnError)
{
    const struct
    {
        const char* sField;
        const char* sButton;
        int iLastCheckMode;  // the checks' last access() to the file
    } CASES[] = {
        {"lineEdit_File_CheckSort", "pushButton_CheckSort", R_OK},
        {"lineEdit_File_BalancedMerge", "pushButton_Sort_BalancedMerge", R_OK},
        {"lineEdit_File_PolyphaseMerge", "pushButton_Sort_PolyphaseMerge", R_OK},
        {"lineEdit_File_Quicksort", "pushButton_Sort_Quicksort", W_OK},
    };
    SortJob::setRunner(standInRunner);
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sButton);
        writeFile("keys.bin", {4, 1, 3});
        setText(testCase.sField, "keys.bin");
        sVanishingFile = "keys.bin";
        iVanishingAfterMode = testCase.iLastCheckMode;
        shown.aTexts.clear();
        click(testCase.sButton);
        EXPECT_TRUE(sVanishingFile.empty()) << "the checks never looked at the file";
        EXPECT_EQ(shown.aTexts, QStringList{"Arquivo não pode ser lido!"});
        EXPECT_EQ(shown.sDetail, QString::fromLocal8Bit(std::strerror(ENOENT)));
        EXPECT_EQ(iSortCalls, 0);
        EXPECT_TRUE(window->findChild<QLabel*>("label_Time")->isHidden());
    }
}

namespace
{
// The result's sync under way: set by the sync, answered by the window's
// stop from a pump on the GUI thread.
std::atomic<bool> isInResultSync{false};

// A result's sync that waits for the stop, as a slow disk would let it
// come, then syncs; a folder's sync is left as it is.
int syncAwaitingTheStop(int iDescriptor)
{
    struct stat status;
    if (fstat(iDescriptor, &status) == 0 && S_ISREG(status.st_mode))
    {
        isInResultSync = true;
        // A bound, so that a stop that never comes fails the test instead
        // of holding it.
        for (int i = 0; i < 10000 && !EventPump::isStopRequested(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        isInResultSync = false;
    }
    return fsync(iDescriptor);
}

// Every folder's sync fails.
int folderFailingSync(int iDescriptor)
{
    struct stat status;
    if (fstat(iDescriptor, &status) == 0 && S_ISDIR(status.st_mode))
    {
        errno = EIO;
        return -1;
    }
    return fsync(iDescriptor);
}

MainWindow* pStopping = nullptr;
bool isStopClosing = false;

// The stop comes from the GUI thread, as a click or a signal's close does,
// at a pump during the result's sync.
void stopDuringTheSync()
{
    if (!isInResultSync || pStopping == nullptr || EventPump::isStopRequested())
        return;
    if (isStopClosing)
        pStopping->stopAndClose();
    else
        pStopping->stopSort();
}
}

// A stop during the result's last sync finds no pump point after it: the
// sort had finished, its result is whole, and the window says so beside its
// success, in a box, or on stderr when a signal closes it.
TEST_F(MainWindowExitTest, AStopDuringTheResultsSyncIsSaidBesideTheSuccess)
{
    const struct
    {
        const char* sButton;
        bool isClosing;
    } CASES[] = {
        {"pushButton_Sort_BalancedMerge", false},
        {"pushButton_Sort_PolyphaseMerge", true},
        {"pushButton_Sort_Quicksort", false},
        {"pushButton_Sort_Quicksort", true},
    };
    const std::vector<int16_t> aKey = KeyFile::makeKeys(50000, KeyFile::Distribution::Random, 33);
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(std::string(testCase.sButton) + (testCase.isClosing ? ", a signal closes" : ", Stop"));
        window.reset(new MainWindow);
        window->show();
        shown = Shown();
        aWarning.clear();
        writeFile("UnsortedFile.bin", aKey);
        std::remove("SortedFile.bin");
        pStopping = window.get();
        isStopClosing = testCase.isClosing;
        Durability::setSyncCall(syncAwaitingTheStop);
        EventPump::setObserver(stopDuringTheSync);
        click(testCase.sButton);
        QApplication::processEvents();
        EventPump::setObserver(nullptr);
        Durability::setSyncCall(nullptr);
        pStopping = nullptr;

        EXPECT_TRUE(Durability::isStopDuringSync());
        EXPECT_FALSE(window->findChild<QLabel*>("label_Time")->isHidden()) << "the sort was not reported done";
        if (testCase.isClosing)
        {
            EXPECT_FALSE(window->isVisible());
            EXPECT_EQ(shown.aTexts, QStringList());
            EXPECT_EQ(aWarning, QStringList{"sortbench: the sort had finished; stopped during the sync"});
        }
        else
        {
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(shown.aTexts, QStringList{"A ordenação já tinha terminado; parada durante a sincronização."});
            EXPECT_EQ(shown.icon, QMessageBox::Information);
            EXPECT_EQ(aWarning, QStringList());
        }
        const bool isMerge = std::string(testCase.sButton) != "pushButton_Sort_Quicksort";
        const std::vector<int16_t> aResult = readFile(isMerge ? "SortedFile.bin" : "UnsortedFile.bin");
        EXPECT_EQ(KeyFile::histogram(aResult, 0, aResult.size()), KeyFile::histogram(aKey, 0, aKey.size()));
        EXPECT_TRUE(std::is_sorted(aResult.begin(), aResult.end()));
    }
}

// A merge's result took its name but its folder could not be synced: the
// window says that the result is in place and whole but may not survive a
// power cut, not that the sort failed; the result holds the input's keys.
TEST_F(MainWindowExitTest, AResultWhoseFolderCannotBeSyncedIsSaidToBeInPlace)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(50000, KeyFile::Distribution::Random, 34);
    for (const char* sButton : {"pushButton_Sort_BalancedMerge", "pushButton_Sort_PolyphaseMerge"})
    {
        SCOPED_TRACE(sButton);
        shown = Shown();
        writeFile("UnsortedFile.bin", aKey);
        writeFile("SortedFile.bin", {7, 7});
        Durability::setSyncCall(folderFailingSync);
        click(sButton);
        Durability::setSyncCall(nullptr);
        EXPECT_EQ(shown.aTexts, QStringList{"O resultado está no lugar e inteiro, mas a pasta dele não pôde ser "
                                            "sincronizada: pode não sobreviver a uma queda de energia."});
        EXPECT_EQ(shown.icon, QMessageBox::Warning);
        EXPECT_EQ(shown.sDetail, QString::fromLocal8Bit(std::strerror(EIO)));
        EXPECT_TRUE(window->findChild<QLabel*>("label_Time")->isHidden());
        EXPECT_EQ(readFile("SortedFile.bin"), sortedPrefix(aKey, aKey.size()));
        EXPECT_EQ(readFile("UnsortedFile.bin"), aKey);
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "UnsortedFile.bin"}));
    }
}
