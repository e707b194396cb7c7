// The window driven as a user would, on Qt's offscreen platform: modal
// message boxes and file dialogs are read and closed by a watcher.
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include "app/mainwindow.h"
#include "app/resulttext.h"
#include "app/signalwatcher.h"
#include "jobs/expectedfigures.h"
#include "keyfiles/keyfile.h"
#include "runtime/eventpump.h"
#include "runtime/sortcounters.h"
#include "runtime/sortfailure.h"
#include "runtime/sortprogress.h"
#include "runtime/stopsignals.h"
#include "sorters/sortjournal.h"
#include "testfiles.h"
#include "windowfixture.h"

namespace
{
// One call as the window made it. The file name is copied into a string, so a recorded call stays
// valid after the window's own pointer is gone and can be compared once the clicks are over.
struct SortCall
{
    SortJob::Method method;
    std::string sFileName;
    uint32_t uKeyQuantity;
    uint32_t uMemorySize;
    uint32_t uBufferSize;
};

// recordingRunner is a plain function and carries no state of its own, so what a test wants a sort
// to do goes through this global. It must be set before a click reaches recordingRunner: calling
// an empty std::function throws std::bad_function_call.
std::function<void(const SortCall&)> onSort;

// Stands in for the real sort and takes the arguments as the window passes them. It catches
// nothing, so what onSort throws reaches the window as a failure of the sort would; the tests of
// failures and stops rely on that.
void recordingRunner(SortJob::Method method, const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize,
                     uint32_t uBufferSize)
{
    onSort(SortCall{method, sFileName, uKeyQuantity, uMemorySize, uBufferSize});
}
}

class MainWindowTest : public WindowTest
{
protected:
    // The closures in onSort hold references to locals of the test body, which are gone by the
    // time this runs. Emptying it keeps a later test from calling into them.
    void TearDown() override
    {
        WindowTest::TearDown();
        onSort = nullptr;
    }

    // What the status bar reports: the last sort's time, or a message.
    QString statusText()
    {
        QLabel* time = window->statusBar()->findChild<QLabel*>("label_Time");
        // isHidden() asks whether the label itself was hidden, not whether it can be seen on
        // screen. A time is therefore still found after the window has closed, which the signal
        // test needs to tell a finished sort from a stopped one.
        if (time != nullptr && !time->isHidden())
            return time->text();
        return window->statusBar()->currentMessage();
    }

    // Makes the following sorts record their arguments instead of sorting. aCall is captured by
    // reference, so it must live as long as clicks can start sorts; the tests declare it first in
    // their body.
    void recordSorts(std::vector<SortCall>& aCall)
    {
        // A merge sorter's output of the right size, as the window checks.
        onSort = [&aCall](const SortCall& call) {
            aCall.push_back(call);
            // A quicksort gets no output file here, as it sorts in place. For the merges only the
            // number of keys matters, so uKeyQuantity zeros do, and a count of 0 gives an empty
            // file.
            if (SortJob::isMergeMethod(call.method))
                KeyFile::writeKeys("SortedFile.bin", std::vector<int16_t>(call.uKeyQuantity, 0));
        };
        SortJob::setRunner(recordingRunner);
    }
};

TEST_F(MainWindowTest, StartsWithTheFormsDefaults)
{
    EXPECT_EQ(window->windowTitle(), QString("Ordenação Externa"));
    EXPECT_EQ(window->size(), QSize(612, 431));
    EXPECT_EQ(window->minimumSize(), QSize(612, 431));
    // The width is fixed at 612, while the height may grow by 28, from 431 to 459.
    EXPECT_EQ(window->maximumSize(), QSize(612, 459));
    EXPECT_EQ(window->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(window->windowIcon().isNull());
    QTabWidget* tabs = find<QTabWidget>("tabWidget");
    EXPECT_EQ(tabs->currentIndex(), 3);
    const QStringList aTitle = {"Balanced Merge", "Polyphase Merge", "External Quicksort", "Check Sort"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tabs->tabText(i), aTitle[i]);
    EXPECT_EQ(find<QLineEdit>("lineEdit_File_CheckSort")->text(), QString("./SortedFile.bin"));
    for (const char* sField :
         {"lineEdit_File_BalancedMerge", "lineEdit_File_PolyphaseMerge", "lineEdit_File_Quicksort"})
        EXPECT_EQ(find<QLineEdit>(sField)->text(), QString("./UnsortedFile.bin"));
    for (const char* sBox : {"comboBox_Percentage_BalancedMerge", "comboBox_Percentage_PolyphaseMerge",
                             "comboBox_Percentage_Quicksort", "comboBox_Percentage_CheckSort"})
    {
        QComboBox* box = find<QComboBox>(sBox);
        EXPECT_EQ(box->currentText(), QString("100%"));
        EXPECT_EQ(box->count(), 4);
        EXPECT_EQ(box->itemText(3), QString("20%"));
        EXPECT_FALSE(box->isEditable());
    }
    for (const char* sButton : {"radioButton_Memory_500mb_BalancedMerge", "radioButton_Memory_500mb_PolyphaseMerge",
                                "radioButton_Memory_500mb_Quicksort", "radioButton_isMultipath"})
        EXPECT_TRUE(find<QRadioButton>(sButton)->isChecked()) << sButton;
    const struct
    {
        // The maxima belong to the 500 mb button, which starts checked: 500000000 less 6 for the
        // balanced merge and the quicksort, less 12 for the polyphase merge. The 100 mb button
        // keeps the same differences.
        const char* sName;
        int iMaximum;
        const char* sToolTip;
    } SPIN_BOXES[] = {
        {"spinBox_BufferSize_BalancedMerge", 499999994, "Max: 499999994, Sistema: 8192"},
        {"spinBox_BufferSize_PolyphaseMerge", 499999988, "Max: 499999988, Sistema: 2048"},
        {"spinBox_BufferSize_Quicksort", 499999994, "Max: 499999994, Sistema: 8192"},
    };
    for (const auto& spin : SPIN_BOXES)
    {
        QSpinBox* box = find<QSpinBox>(spin.sName);
        EXPECT_EQ(box->minimum(), 1);
        EXPECT_EQ(box->value(), 1);
        EXPECT_EQ(box->maximum(), spin.iMaximum);
        // Its second line says what the setting does for the page's method.
        EXPECT_EQ(box->toolTip().section('\n', 0, 0), QString(spin.sToolTip));
    }
    EXPECT_TRUE(statusText().isEmpty());
}

// A hidden window can show itself later only through a timer of its own: a
// progress dialog shows itself a few seconds after it is built, from its
// timer, unless it is reset. No other window is up, and none has a timer
// running that could bring it up.
TEST_F(MainWindowTest, NoOtherWindowShowsUpLater)
{
    // Work still queued from building the window is done first, so that a widget or timer it
    // brings up is already there to be looked at.
    QApplication::processEvents();
    size_t uHidden = 0;
    for (QWidget* widget : QApplication::allWidgets())
    {
        // Only top-level widgets can come up as windows of their own. The main window is left out
        // because it is meant to be visible.
        if (!widget->isWindow() || widget == window.get())
            continue;
        const char* sClass = widget->metaObject()->className();
        EXPECT_FALSE(widget->isVisible()) << sClass;
        for (const QTimer* timer : widget->findChildren<QTimer*>())
            EXPECT_FALSE(timer->isActive()) << sClass << " would show itself later";
        // Counted so that the test cannot pass by finding no other window to look at.
        ++uHidden;
    }
    // The window's own progress dialog is among them.
    EXPECT_GE(uHidden, 1u);
}

TEST_F(MainWindowTest, MemoryButtonsSetTheBufferMaximumAndToolTip)
{
    QSpinBox* balanced = find<QSpinBox>("spinBox_BufferSize_BalancedMerge");
    // A value above what 100 mb allows, so that the smaller maximum has to cut it: 200000000
    // becomes 99999994. Going back to 500 mb raises the maximum again but leaves the value at
    // 99999994, since a spin box does not remember what it was cut from.
    balanced->setValue(200000000);
    click("radioButton_Memory_100mb_BalancedMerge");
    EXPECT_EQ(balanced->maximum(), 99999994);
    EXPECT_EQ(balanced->value(), 99999994);
    EXPECT_EQ(balanced->toolTip().section('\n', 0, 0), QString("Max: 99999994, Sistema: 8192"));
    click("radioButton_Memory_500mb_BalancedMerge");
    EXPECT_EQ(balanced->maximum(), 499999994);
    EXPECT_EQ(balanced->value(), 99999994);

    click("radioButton_Memory_100mb_PolyphaseMerge");
    EXPECT_EQ(find<QSpinBox>("spinBox_BufferSize_PolyphaseMerge")->toolTip().section('\n', 0, 0),
              QString("Max: 99999988, Sistema: 2048"));
    click("radioButton_Memory_100mb_Quicksort");
    EXPECT_EQ(find<QSpinBox>("spinBox_BufferSize_Quicksort")->maximum(), 99999994);
    // Other pages are not touched.
    EXPECT_EQ(balanced->maximum(), 499999994);
}

TEST_F(MainWindowTest, CancellingTheFileDialogRestoresTheDefaultPath)
{
    // The path put in first differs from the default, so the text found afterwards shows that
    // cancelling replaced it. The two pages fall back to different files: the check page to the
    // sorted output, the quicksort page to the unsorted input.
    setText("lineEdit_File_CheckSort", "/somewhere/else.bin");
    click("pushButton_FileSelect_CheckSort");
    EXPECT_EQ(find<QLineEdit>("lineEdit_File_CheckSort")->text(), QString("./SortedFile.bin"));
    setText("lineEdit_File_Quicksort", "typed.bin");
    click("pushButton_FileSelect_Quicksort");
    EXPECT_EQ(find<QLineEdit>("lineEdit_File_Quicksort")->text(), QString("./UnsortedFile.bin"));
}

TEST_F(MainWindowTest, CheckReportsTheVerdictWithItsIcon)
{
    writeFile("sorted.bin", {-5, 0, 0, 9});
    // The third key, 2, is less than the 3 before it, which is the key the detail below names when
    // counting from 1. The last key is in order again, yet the detail still counts all 4 as
    // checked.
    writeFile("unsorted.bin", {1, 3, 2, 4});
    mkdir("folder.bin", 0755);
    const struct
    {
        const char* sPath;
        QMessageBox::Icon icon;
        const char* sText;
        const char* sDetail;  // nullptr: not the verdict's
    } CASES[] = {
        {"sorted.bin", QMessageBox::Information, "Arquivo está Ordenado!", "4 chaves verificadas."},
        {"unsorted.bin", QMessageBox::Warning, "Arquivo não está Ordenado!",
         "4 chaves verificadas; a chave 3 (contando de 1) é menor que a anterior."},
        {"missing.bin", QMessageBox::Critical, "Arquivo não existe!", nullptr},
        {"folder.bin", QMessageBox::Critical, "Arquivo não pode ser lido!", nullptr},
    };
    for (const auto& testCase : CASES)
    {
        // Forgets the previous box, so that the count of 1 and the texts below can only come from
        // this click.
        shown = Shown();
        setText("lineEdit_File_CheckSort", testCase.sPath);
        click("pushButton_CheckSort");
        EXPECT_EQ(shown.iCount, 1) << testCase.sPath;
        EXPECT_EQ(shown.icon, testCase.icon) << testCase.sPath;
        EXPECT_EQ(shown.sText, QString(testCase.sText)) << testCase.sPath;
        if (testCase.sDetail != nullptr)
        {
            EXPECT_EQ(shown.sDetail, QString(testCase.sDetail)) << testCase.sPath;
        }
    }
    // A check only reads: asking about a file that does not exist must not create it.
    EXPECT_FALSE(exists("missing.bin"));
    EXPECT_TRUE(statusText().isEmpty());
    // The advice fits checking: sort first, or choose another file.
    setText("lineEdit_File_CheckSort", "missing.bin");
    click("pushButton_CheckSort");
    EXPECT_TRUE(shown.sDetail.contains("Ordene um arquivo primeiro"));
    EXPECT_FALSE(shown.sDetail.contains("sortbench-keys"));

    // A write-only system file of 4096 bytes: whether it fails to open or
    // to read, it is no sorted file.
    const char* const WRITE_ONLY = "/sys/bus/pci/rescan";
    // The path depends on the system the test runs on, so this part is left out where it is
    // absent.
    if (access(WRITE_ONLY, F_OK) == 0)
    {
        shown = Shown();
        setText("lineEdit_File_CheckSort", WRITE_ONLY);
        click("pushButton_CheckSort");
        EXPECT_EQ(shown.icon, QMessageBox::Critical);
        EXPECT_EQ(shown.sText, QString("Arquivo não pode ser lido!"));
    }
}

TEST_F(MainWindowTest, PercentagesTurnIntoKeyCounts)
{
    std::vector<SortCall> aCall;
    recordSorts(aCall);
    writeFile("ten.bin", std::vector<int16_t>(10, 1));
    // 21 bytes are ten whole keys of two bytes and one byte over. The odd byte is no key, so the
    // count expected below is 10.
    std::vector<unsigned char> aOdd(21, 0);
    writeBytes("odd.bin", aOdd);
    writeBytes("empty.bin", {});
    setText("lineEdit_File_BalancedMerge", "ten.bin");
    QComboBox* percentage = find<QComboBox>("comboBox_Percentage_BalancedMerge");
    for (int i = 0; i < 4; ++i)
    {
        percentage->setCurrentIndex(i);
        click("pushButton_Sort_BalancedMerge");
    }
    // Back to the whole file, so that the odd and the empty file are counted in full and not at
    // the 20% the loop ended on.
    percentage->setCurrentIndex(0);
    setText("lineEdit_File_BalancedMerge", "odd.bin");
    click("pushButton_Sort_BalancedMerge");
    setText("lineEdit_File_BalancedMerge", "empty.bin");
    click("pushButton_Sort_BalancedMerge");
    ASSERT_EQ(aCall.size(), 6u);
    // The first four are the ten keys at each entry of the box, from 100% down to 20%, where 20%
    // of 10 is 2. Then come the odd file with 10 and the empty one with 0: an empty file is still
    // handed to the sort and not refused.
    const uint32_t EXPECTED[] = {10, 7, 4, 2, 10, 0};
    for (size_t i = 0; i < aCall.size(); ++i)
        EXPECT_EQ(aCall[i].uKeyQuantity, EXPECTED[i]) << i;
}

TEST_F(MainWindowTest, SortButtonsPassThePagesSettings)
{
    // Each page has its own settings, and the four calls show that none reaches another page: the
    // buffer of 8192 set for the balanced merge is not seen by the polyphase merge, which still
    // passes 1, and the quicksort keeps 500 mb after both other pages went to 100 mb.
    std::vector<SortCall> aCall;
    recordSorts(aCall);
    writeFile("UnsortedFile.bin", std::vector<int16_t>(10, 1));
    click("pushButton_Sort_BalancedMerge");
    click("radioButton_isSelectionReplacement");
    click("radioButton_Memory_100mb_BalancedMerge");
    find<QSpinBox>("spinBox_BufferSize_BalancedMerge")->setValue(8192);
    click("pushButton_Sort_BalancedMerge");
    click("radioButton_Memory_100mb_PolyphaseMerge");
    click("pushButton_Sort_PolyphaseMerge");
    find<QSpinBox>("spinBox_BufferSize_Quicksort")->setValue(77);
    click("pushButton_Sort_Quicksort");
    ASSERT_EQ(aCall.size(), 4u);
    const struct
    {
        SortJob::Method method;
        uint32_t uMemorySize;
        uint32_t uBufferSize;
    } EXPECTED[] = {
        {SortJob::Method::Multiway, 500000000, 1},
        {SortJob::Method::ReplacementSelection, 100000000, 8192},
        {SortJob::Method::Polyphase, 100000000, 1},
        {SortJob::Method::Quicksort, 500000000, 77},
    };
    for (size_t i = 0; i < aCall.size(); ++i)
    {
        EXPECT_EQ(aCall[i].method, EXPECTED[i].method) << i;
        EXPECT_EQ(aCall[i].sFileName, "./UnsortedFile.bin") << i;
        EXPECT_EQ(aCall[i].uKeyQuantity, 10u) << i;
        EXPECT_EQ(aCall[i].uMemorySize, EXPECTED[i].uMemorySize) << i;
        EXPECT_EQ(aCall[i].uBufferSize, EXPECTED[i].uBufferSize) << i;
    }
    // The recorded merges left an output of the expected size, so the window had nothing to
    // complain about; a successful sort opens no box.
    EXPECT_EQ(shown.iCount, 0);
}

TEST_F(MainWindowTest, EachTabSortsAFileAndReportsTheTime)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 3);
    const QRegularExpression report("^Tempo de execução: \\d+\\.\\d\\d Seg$");
    const struct
    {
        const char* sType;
        const char* sSort;
    } PAGES[] = {
        {"radioButton_isMultipath", "pushButton_Sort_BalancedMerge"},
        {"radioButton_isSelectionReplacement", "pushButton_Sort_BalancedMerge"},
        {nullptr, "pushButton_Sort_PolyphaseMerge"},
    };
    for (const auto& page : PAGES)
    {
        writeFile("UnsortedFile.bin", aKey);
        // Without this the output of the page before, sorted from the same keys, would satisfy the
        // comparison even if this sort wrote nothing.
        std::remove("SortedFile.bin");
        // The polyphase page has one method only and so no type button to press.
        if (page.sType != nullptr)
            click(page.sType);
        window->statusBar()->clearMessage();
        click(page.sSort);
        EXPECT_TRUE(report.match(statusText()).hasMatch()) << statusText().toStdString();
        EXPECT_EQ(readFile("SortedFile.bin"), sortedPrefix(aKey, aKey.size())) << page.sSort;
        // The whole listing is compared, so a work file left behind by a merge fails the test as
        // well.
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "UnsortedFile.bin"}));
    }
    // Removed so that its absence after the quicksort shows that an in-place sort creates no
    // output file.
    std::remove("SortedFile.bin");
    writeFile("UnsortedFile.bin", aKey);
    window->statusBar()->clearMessage();
    click("pushButton_Sort_Quicksort");
    EXPECT_TRUE(report.match(statusText()).hasMatch());
    EXPECT_EQ(readFile("UnsortedFile.bin"), sortedPrefix(aKey, aKey.size()));
    EXPECT_FALSE(exists("SortedFile.bin"));

    // The sorted result checks as sorted.
    setText("lineEdit_File_CheckSort", "UnsortedFile.bin");
    click("pushButton_CheckSort");
    EXPECT_EQ(shown.sText, QString("Arquivo está Ordenado!"));
}

TEST_F(MainWindowTest, RefusalsTouchNoFile)
{
    std::vector<SortCall> aCall;
    recordSorts(aCall);
    const std::vector<int16_t> aKey = {4, 2, 9};
    writeFile("SortedFile.bin", aKey);
    writeFile("tmpfile4.bin", aKey);
    mkdir("folder.bin", 0755);
    // A sparse file of 9 GB holds more keys than 32 bits can count.
    ASSERT_EQ(truncate("huge.bin", 0), -1);
    writeBytes("huge.bin", {});
    // truncate() does not create a file, so huge.bin is written empty first and then extended.
    // 9000000000 bytes are 4500000000 keys, above the 4294967295 a uint32_t holds, so a count cut
    // to 32 bits would look like a smaller file instead of being refused.
    ASSERT_EQ(truncate("huge.bin", 9000000000LL), 0);
    // The files a merge writes to are refused as its input, with or without the leading "./".
    // Sorting them would overwrite the keys being read.
    const struct
    {
        const char* sField;
        const char* sButton;
        const char* sPath;
        const char* sText;
    } CASES[] = {
        {"lineEdit_File_BalancedMerge", "pushButton_Sort_BalancedMerge", "missing.bin", "Arquivo não existe!"},
        {"lineEdit_File_BalancedMerge", "pushButton_Sort_BalancedMerge", "folder.bin", "Arquivo não pode ser lido!"},
        {"lineEdit_File_BalancedMerge", "pushButton_Sort_BalancedMerge", "./SortedFile.bin",
         "Arquivo é de uso da ordenação!"},
        {"lineEdit_File_BalancedMerge", "pushButton_Sort_BalancedMerge", "tmpfile4.bin",
         "Arquivo é de uso da ordenação!"},
        {"lineEdit_File_PolyphaseMerge", "pushButton_Sort_PolyphaseMerge", "SortedFile.bin",
         "Arquivo é de uso da ordenação!"},
        {"lineEdit_File_Quicksort", "pushButton_Sort_Quicksort", "huge.bin", "Arquivo grande demais!"},
        {"lineEdit_File_CheckSort", "pushButton_CheckSort", "huge.bin", "Arquivo grande demais!"},
    };
    for (const auto& testCase : CASES)
    {
        shown = Shown();
        setText(testCase.sField, testCase.sPath);
        click(testCase.sButton);
        EXPECT_EQ(shown.icon, QMessageBox::Critical) << testCase.sPath;
        EXPECT_EQ(shown.sText, QString(testCase.sText)) << testCase.sPath;
        // A missing file comes with the way to make one.
        EXPECT_EQ(shown.sDetail.contains("sortbench-keys"), std::string(testCase.sPath) == "missing.bin");
    }
    // The refusal must come before the runner is called, and the two files below, which a merge
    // would have written to, must still hold their keys.
    EXPECT_TRUE(aCall.empty());
    EXPECT_EQ(readFile("SortedFile.bin"), aKey);
    EXPECT_EQ(readFile("tmpfile4.bin"), aKey);
    EXPECT_TRUE(statusText().isEmpty());
}

TEST_F(MainWindowTest, OutputThatCannotBeCreatedIsRefused)
{
    std::vector<SortCall> aCall;
    recordSorts(aCall);
    writeFile("UnsortedFile.bin", {2, 1});
    // A folder with the output's name makes creating the file fail for every user, which taking
    // away write permission would not do for root.
    mkdir("SortedFile.bin", 0755);
    click("pushButton_Sort_PolyphaseMerge");
    EXPECT_EQ(shown.icon, QMessageBox::Critical);
    EXPECT_EQ(shown.sText, QString("Arquivo de saída não pode ser criado!"));
    // The detail names the folder and the reason.
    EXPECT_TRUE(shown.sDetail.contains("Pasta: " + QDir::currentPath())) << shown.sDetail.toStdString();
    EXPECT_TRUE(shown.sDetail.contains("SortedFile.bin é uma pasta")) << shown.sDetail.toStdString();
    EXPECT_TRUE(aCall.empty());
    // The quicksort writes no output file and is not concerned.
    click("pushButton_Sort_Quicksort");
    EXPECT_EQ(aCall.size(), 1u);
}

TEST_F(MainWindowTest, ActionsAreUnavailableWhileASortRuns)
{
    writeFile("UnsortedFile.bin", {3, 1, 2});
    std::vector<SortCall> aCall;
    bool isChecked = false;
    // Runs in the middle of the click further down, while the window believes a sort is going on,
    // so these checks see the window in its busy state.
    onSort = [&](const SortCall& call) {
        aCall.push_back(call);
        for (const char* sButton :
             {"pushButton_Sort_BalancedMerge", "pushButton_Sort_PolyphaseMerge", "pushButton_Sort_Quicksort",
              "pushButton_CheckSort", "pushButton_FileSelect_BalancedMerge", "pushButton_FileSelect_CheckSort"})
            EXPECT_FALSE(find<QPushButton>(sButton)->isEnabled()) << sButton;
        // A click that gets through anyway starts nothing.
        find<QPushButton>("pushButton_Sort_Quicksort")->click();
        EXPECT_EQ(window->statusBar()->findChildren<QProgressBar*>().size(), 1);
        // Without this flag the test would pass with none of the checks above made, if the click
        // never reached the runner.
        isChecked = true;
        // As many keys as the input has, since the window checks the size of a merge's output
        // before it reports success.
        std::vector<int16_t> aSorted = {1, 2, 3};
        KeyFile::writeKeys("SortedFile.bin", aSorted);
    };
    SortJob::setRunner(recordingRunner);
    click("pushButton_Sort_PolyphaseMerge");
    EXPECT_TRUE(isChecked);
    // The click made from inside the sort would have added a second call here, had it started one.
    EXPECT_EQ(aCall.size(), 1u);
    EXPECT_TRUE(find<QPushButton>("pushButton_Sort_Quicksort")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("pushButton_FileSelect_CheckSort")->isEnabled());
    EXPECT_TRUE(window->statusBar()->findChildren<QProgressBar*>().isEmpty());
}

// A sort that does not finish shows why in a critical box, never a time.
TEST_F(MainWindowTest, SortsThatDoNotFinishAreReportedInsteadOfTheTime)
{
    const struct
    {
        // Each entry throws a different type, and the window picks its headline by that type: a
        // system error is a plain failure, while a busy folder and an interrupted sort have
        // headlines of their own.
        std::function<void()> failure;
        const char* sText;
    } CASES[] = {
        {[] { throw std::system_error(ENOSPC, std::generic_category(), "cannot write keys"); }, "Falha na ordenação!"},
        {[] { throw SortBusy("another sort is running in this folder"); }, "Outra ordenação já está em andamento!"},
        {[] { throw SortInterrupted(); }, "Ordenação interrompida!"},
    };
    writeFile("UnsortedFile.bin", {3, 1, 2, 5});
    SortJob::setRunner(recordingRunner);
    for (const auto& testCase : CASES)
    {
        onSort = [&testCase](const SortCall&) { testCase.failure(); };
        shown = Shown();
        click("pushButton_Sort_BalancedMerge");
        EXPECT_EQ(shown.icon, QMessageBox::Critical);
        EXPECT_EQ(shown.sText, QString(testCase.sText));
        EXPECT_TRUE(statusText().isEmpty());
        // The buttons must come back when the sort ends by an exception too; otherwise one failed
        // sort would leave the window unusable, and the next case could not click.
        EXPECT_TRUE(find<QPushButton>("pushButton_Sort_BalancedMerge")->isEnabled());
    }
}

// Another sort holding the folder: the window refuses at once and touches
// nothing, the earlier result included.
TEST_F(MainWindowTest, ASecondSortInTheFolderIsRefused)
{
    writeFile("UnsortedFile.bin", {3, 1, 2, 5});
    writeFile("SortedFile.bin", {9, 9});
    // A flock lock belongs to the open file description, not to the process. This descriptor
    // therefore conflicts with the one the sort opens for itself, although both are in this
    // program, and stands for another program's sort.
    const int iFolder = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(iFolder, LOCK_EX | LOCK_NB), 0);
    click("pushButton_Sort_PolyphaseMerge");
    // Closing the only descriptor of this description releases the lock, so the folder is free
    // again for later tests.
    close(iFolder);
    EXPECT_EQ(shown.sText, QString("Outra ordenação já está em andamento!"));
    EXPECT_EQ(readFile("SortedFile.bin"), (std::vector<int16_t>{9, 9}));
    EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "UnsortedFile.bin"}));
}

// A termination signal in the middle of an in-place quicksort: the sort
// stops, puts back every key it held, and the window closes.
TEST_F(MainWindowTest, ASignalDuringAQuicksortKeepsEveryKeyAndCloses)
{
    SignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &SignalWatcher::signalled, window.get(), &MainWindow::stopAndClose);
    // Large enough that the sort outlasts the pump that delivers the signal.
    const std::vector<int16_t> aKey = KeyFile::makeKeys(4000000, KeyFile::Distribution::Random, 8);
    writeFile("UnsortedFile.bin", aKey);
    click("radioButton_Memory_100mb_Quicksort");
    find<QSpinBox>("spinBox_BufferSize_Quicksort")->setValue(8192);
    // The observer is a lambda without captures, so what it shares with the test has to be static.
    // A static keeps its value when the test is repeated in one process, hence the reset on its
    // own line.
    static bool isSignalSent;
    isSignalSent = false;
    EventPump::setObserver([] {
        // Only the first pump sends the signal. The flag is set at every pump, which does no harm
        // after the first.
        if (!isSignalSent)
            raise(SIGTERM);
        isSignalSent = true;
    });
    click("pushButton_Sort_Quicksort");
    EventPump::setObserver(nullptr);
    StopSignals::restoreDefaults();
    EXPECT_FALSE(window->isVisible());
    // A time in the status bar would mean the sort ran to its end, and the checks below would then
    // say nothing about stopping.
    EXPECT_TRUE(statusText().isEmpty()) << "the sort finished before the stop";
    const std::vector<int16_t> aResult = readFile("UnsortedFile.bin");
    // The stopped sort leaves the keys in no particular order, so the comparison is by how often
    // each value occurs. A lost or doubled key changes two counts even when the file's size stays
    // right.
    EXPECT_EQ(KeyFile::histogram(aResult, 0, aResult.size()), KeyFile::histogram(aKey, 0, aKey.size()));
    EXPECT_EQ(listFiles(), std::vector<std::string>{"UnsortedFile.bin"});
}

// Closing the window stops a running merge, which removes its files and
// leaves an earlier result as it was; then the window closes, with no box
// to wait behind.
TEST_F(MainWindowTest, ClosingDuringASortStopsItAndLeavesNoWorkFile)
{
    writeFile("UnsortedFile.bin", KeyFile::makeKeys(2000, KeyFile::Distribution::Random, 4));
    writeFile("SortedFile.bin", {1, 2, 3});
    // Closing in the middle of a sort only asks for the stop, so the window must still be visible
    // just after. The real sort is then run with the arguments the window passed, finds the
    // request already made, and ends by an exception that goes back through this lambda.
    onSort = [this](const SortCall& call) {
        window->close();
        EXPECT_TRUE(window->isVisible());
        SortJob::setRunner(nullptr);
        SortJob::runSort(call.method, call.sFileName.c_str(), call.uKeyQuantity, call.uMemorySize, call.uBufferSize);
    };
    SortJob::setRunner(recordingRunner);
    click("pushButton_Sort_BalancedMerge");
    EXPECT_FALSE(window->isVisible());
    // An interrupted sort normally shows a critical box. Here the user has already asked to leave,
    // and a modal box would hold up the closing.
    EXPECT_EQ(shown.iCount, 0);
    EXPECT_EQ(readFile("SortedFile.bin"), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "UnsortedFile.bin"}));
}

// From inside a second sort (through its pumps): the previous report has
// left the status bar and the busy bar shows.
TEST_F(MainWindowTest, TheBusyBarShowsDuringEverySort)
{
    writeFile("UnsortedFile.bin", KeyFile::makeKeys(2000000, KeyFile::Distribution::Random, 9));
    click("radioButton_Memory_100mb_BalancedMerge");
    click("pushButton_Sort_BalancedMerge");
    // The first sort is there to leave a report behind; without one, the second sort would have
    // nothing to clear and the observer's check of the message would prove little.
    ASSERT_FALSE(statusText().isEmpty());
    static MainWindow* observed;
    static int iPumps;
    static int iBusyBarShown;
    observed = window.get();
    iPumps = 0;
    iBusyBarShown = 0;
    // Installed only for the second sort, and removed right after it, so the pumps counted are
    // that sort's alone.
    EventPump::setObserver([] {
        ++iPumps;
        const QList<QProgressBar*> aBar = observed->statusBar()->findChildren<QProgressBar*>();
        if (observed->statusBar()->currentMessage().isEmpty() && aBar.size() == 1 && aBar.front()->isVisible())
            ++iBusyBarShown;
    });
    click("pushButton_Sort_BalancedMerge");
    EventPump::setObserver(nullptr);
    // With no pump at all the two counters would be equal at 0, so at least one is asked for
    // before they are compared.
    EXPECT_GT(iPumps, 0);
    EXPECT_EQ(iBusyBarShown, iPumps);
    EXPECT_TRUE(QRegularExpression("^Tempo de execução: \\d+\\.\\d\\d Seg$").match(statusText()).hasMatch());
}

// The workbench agrees with itself: a fifth sorted by the quicksort checks
// as sorted at the same percentage.
TEST_F(MainWindowTest, SortingAFifthThenCheckingAFifthAgrees)
{
    // 20% of 100000 is 20000 keys. The quicksort orders those first 20000 in place and leaves the
    // other 80000 random. A check at 20% ends where the order does, while one at 40% reads on
    // through 20000 unsorted keys and must find one out of order.
    writeFile("UnsortedFile.bin", KeyFile::makeKeys(100000, KeyFile::Distribution::Random, 10));
    find<QComboBox>("comboBox_Percentage_Quicksort")->setCurrentText("20%");
    click("pushButton_Sort_Quicksort");
    setText("lineEdit_File_CheckSort", "UnsortedFile.bin");
    find<QComboBox>("comboBox_Percentage_CheckSort")->setCurrentText("20%");
    click("pushButton_CheckSort");
    EXPECT_EQ(shown.sText, QString("Arquivo está Ordenado!"));
    find<QComboBox>("comboBox_Percentage_CheckSort")->setCurrentText("40%");
    click("pushButton_CheckSort");
    EXPECT_EQ(shown.sText, QString("Arquivo não está Ordenado!"));
}

// During a sort the status bar names its stage beside the busy bar, in the
// window's language; afterwards the stage goes and the result is named.
TEST_F(MainWindowTest, TheStageShowsDuringASortAndTheResultAfterIt)
{
    // Long enough for several pumps to see a stage and its time left.
    writeFile("UnsortedFile.bin", KeyFile::makeKeys(16000000, KeyFile::Distribution::Random, 12));
    click("radioButton_Memory_100mb_BalancedMerge");
    find<QSpinBox>("spinBox_BufferSize_BalancedMerge")->setValue(8192);
    static MainWindow* observed;
    static QStringList aSeen;
    static bool isWaited;
    observed = window.get();
    aSeen.clear();
    isWaited = false;
    // However fast the sort, the label is read once the sort has moved keys
    // and the window's progress timer has drawn it since: the pump waits for
    // that state, not for a clock, so a sort quicker than the timer's period
    // still shows its stage and its time left.
    EventPump::setObserver([] {
        QLabel* label = observed->statusBar()->findChild<QLabel*>("label_Progress");
        if (label == nullptr)
            return;
        if (!isWaited && SortProgress::current().uSortKeysDone > 0)
        {
            isWaited = true;
            const QString sBefore = label->text();
            QElapsedTimer deadline;
            deadline.start();
            while (label->text() == sBefore && deadline.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        if (!label->text().isEmpty() && (aSeen.isEmpty() || aSeen.back() != label->text()))
            aSeen.append(label->text());
    });
    click("pushButton_Sort_BalancedMerge");
    EventPump::setObserver(nullptr);
    ASSERT_FALSE(aSeen.isEmpty());
    // The time so far, and the time left: the multiway merge knows its total.
    const QRegularExpression stage(
        "^(Geração das sequências iniciais|Intercalação: passo \\d+ de \\d+) · \\d+ % · "
        "\\d+\\.\\d s( · faltam cerca de (\\d+ s|\\d+ min \\d\\d s|\\d+ h \\d\\d min))?$");
    for (const QString& sSeen : aSeen)
        EXPECT_TRUE(stage.match(sSeen).hasMatch()) << sSeen.toStdString();
    EXPECT_TRUE(aSeen.filter(" · faltam cerca de ").size() > 0) << aSeen.join('\n').toStdString();
    EXPECT_EQ(window->statusBar()->findChild<QLabel*>("label_Progress"), nullptr);
    EXPECT_TRUE(QRegularExpression("^Tempo de execução: \\d+\\.\\d\\d Seg$").match(statusText()).hasMatch());
    QLabel* result = find<QLabel>("label_Result");
    EXPECT_TRUE(result->isVisible());
    // The sync's time is the disk's: beside the result, not in the time.
    const QString sSync = " \\(disco: \\d+\\.\\d\\d Seg\\)$";
    // The path whole in the tool tip; the line keeps its lead and the sync's
    // time whatever room the path leaves it.
    EXPECT_EQ(result->toolTip(), QDir::current().absoluteFilePath("SortedFile.bin"));
    EXPECT_TRUE(QRegularExpression("^Resultado: .+" + sSync).match(result->text()).hasMatch())
        << result->text().toStdString();

    find<QSpinBox>("spinBox_BufferSize_Quicksort")->setValue(8192);
    click("pushButton_Sort_Quicksort");
    EXPECT_EQ(result->toolTip(), QDir::current().absoluteFilePath("UnsortedFile.bin"));
    EXPECT_TRUE(QRegularExpression("^Ordenado no próprio arquivo: .+" + sSync).match(result->text()).hasMatch())
        << result->text().toStdString();
}

// The stop and failure boxes say, in the window's language, what became of
// the file.
TEST_F(MainWindowTest, StopAndFailureDetailsSayWhatBecameOfTheFile)
{
    writeFile("UnsortedFile.bin", {3, 1, 2, 5});
    SortJob::setRunner(recordingRunner);
    // The click is on the quicksort because this detail is about a file sorted in place, which a
    // stop leaves partly sorted with all its keys.
    onSort = [](const SortCall&) { throw SortInterrupted(); };
    click("pushButton_Sort_Quicksort");
    EXPECT_EQ(shown.sDetail, QString("O arquivo mantém todas as suas chaves, em parte ordenadas."));
    // The headline is the same as for a system error, so the detail alone tells the user that the
    // input changed. The English text thrown here must not show in the box.
    onSort = [](const SortCall&) { throw InputChanged("the input changed while it was sorted"); };
    click("pushButton_Sort_PolyphaseMerge");
    EXPECT_EQ(shown.sText, QString("Falha na ordenação!"));
    EXPECT_EQ(shown.sDetail, QString("O arquivo de entrada mudou durante a ordenação."));
    onSort = [](const SortCall&) { throw SortBusy("another sort is running in this folder"); };
    click("pushButton_Sort_PolyphaseMerge");
    EXPECT_EQ(shown.sDetail, QString("Outra ordenação usa esta pasta ou este arquivo."));
    // None of the three sorts finished, so no result may be named beside their messages.
    EXPECT_FALSE(find<QLabel>("label_Result")->isVisible());
}

// Something under the journal's name that is no journal (a FIFO, which a
// blocking open would wait on forever) is said once and ignored: the check
// goes on; the quicksort, which needs the name, stops and writes nothing.
TEST_F(MainWindowTest, AFifoUnderTheJournalsNameIsIgnoredAndHangsNothing)
{
    writeFile("UnsortedFile.bin", {5, 1, 4});
    ASSERT_EQ(mkfifo(".UnsortedFile.bin.sortbench-journal", 0600), 0);
    find<QLineEdit>("lineEdit_File_CheckSort")->setText("UnsortedFile.bin");
    click("pushButton_CheckSort");
    ASSERT_EQ(shown.aTexts.size(), 2);
    EXPECT_EQ(shown.aTexts[0], QString("Diário de outro usuário ignorado."));
    EXPECT_EQ(shown.aTexts[1], QString("Arquivo não está Ordenado!"));
    shown = Shown();
    click("pushButton_Sort_Quicksort");
    EXPECT_EQ(shown.sText, QString("Falha na ordenação!"));
    EXPECT_TRUE(shown.sDetail.contains(", um pipe nomeado). A ordenação no próprio arquivo precisa deste nome"))
        << shown.sDetail.toStdString();
    EXPECT_EQ(readFile("UnsortedFile.bin"), (std::vector<int16_t>{5, 1, 4}));
}

// A journal of the user's that does not serve this file is named in the
// window's words, with Descartar as the way out and no Restaurar.
TEST_F(MainWindowTest, AJournalThatDoesNotServeTheFileIsSaidInTheWindowsWords)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(5000, KeyFile::Distribution::Random, 62);
    const char* const JOURNAL = ".UnsortedFile.bin.sortbench-journal";
    const struct
    {
        const char* sName;
        std::function<void()> spoil;
        const char* sSaid;
    } CASES[] = {
        {"damaged", [&] { ASSERT_EQ(truncate(JOURNAL, 1000), 0); },
         "O diário .UnsortedFile.bin.sortbench-journal está danificado (1 000 bytes); ele foi deixado como está."},
        {"a key appended",
         [&] {
             const int iFile = open("UnsortedFile.bin", O_WRONLY | O_APPEND);
             const int16_t key = 7;
             ASSERT_EQ(write(iFile, &key, 2), 2);
             close(iFile);
         },
         "UnsortedFile.bin mudou depois da ordenação interrompida (tem 10 002 bytes, não 10 000); o diário foi "
         "deixado como está."},
    };
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sName);
        writeFile("UnsortedFile.bin", aKey);
        std::remove(JOURNAL);
        {
            const int iFile = open("UnsortedFile.bin", O_RDWR);
            const SortJournal journal(iFile, "UnsortedFile.bin", uint32_t(aKey.size()), 100);
            close(iFile);
        }
        testCase.spoil();
        find<QLineEdit>("lineEdit_File_CheckSort")->setText("UnsortedFile.bin");
        shown = Shown();
        click("pushButton_CheckSort");
        ASSERT_EQ(shown.aTexts.size(), 1) << "the check went on";
        EXPECT_EQ(shown.aTexts.front(), QString("O diário de uma ordenação interrompida não serve para este arquivo."));
        EXPECT_EQ(shown.sDetail,
                  QString(testCase.sSaid) + "\nDescartar apaga o diário " + JOURNAL + " e deixa o arquivo como está.");
        EXPECT_TRUE(exists(JOURNAL));
    }
}

// A file an in-place sort was killed on (its journal beside it, keys lost)
// is settled before a check or a sort only as the user answers the box:
// Restaurar restores the keys and goes on, Descartar removes the journal
// and leaves the file, Cancelar changes nothing and stops the action.
TEST_F(MainWindowTest, AFileWithAJournalIsSettledAsTheUserChooses)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(5000, KeyFile::Distribution::Random, 61);
    const char* const JOURNAL = ".UnsortedFile.bin.sortbench-journal";
    const struct
    {
        const char* sAnswer;
        bool isRestored;
        bool isJournalLeft;
    } ANSWERS[] = {{"Restaurar", true, false}, {"Descartar", false, false}, {"Cancelar", false, true}};
    for (const char* sButton : {"pushButton_CheckSort", "pushButton_Sort_BalancedMerge", "pushButton_Sort_Quicksort"})
    {
        for (const auto& answer : ANSWERS)
        {
            SCOPED_TRACE(std::string(sButton) + ", " + answer.sAnswer);
            writeFile("UnsortedFile.bin", aKey);
            std::remove(JOURNAL);
            std::vector<int16_t> aDamaged = aKey;
            {
                const int iFile = open("UnsortedFile.bin", O_RDWR);
                const SortJournal journal(iFile, "UnsortedFile.bin", uint32_t(aKey.size()), 100);
                // What a kill leaves: three keys overwritten by copies of others.
                const int16_t aStale[3] = {aKey[10], aKey[10], aKey[20]};
                ASSERT_EQ(pwrite(iFile, aStale, sizeof aStale, 0), ssize_t(sizeof aStale));
                std::copy(aStale, aStale + 3, aDamaged.begin());
                close(iFile);
            }
            find<QLineEdit>("lineEdit_File_CheckSort")->setText("UnsortedFile.bin");
            shown = Shown();
            sBoxAnswer = answer.sAnswer;
            click(sButton);
            sBoxAnswer.clear();
            ASSERT_FALSE(shown.aTexts.isEmpty());
            EXPECT_EQ(shown.aTexts.front(), QString("Uma ordenação interrompida deixou o arquivo sem algumas chaves."));
            EXPECT_EQ(exists(JOURNAL), answer.isJournalLeft);
            const std::vector<int16_t> aResult = readFile("UnsortedFile.bin");
            if (answer.isRestored)
            {
                ASSERT_GE(shown.aTexts.size(), 2);
                EXPECT_EQ(shown.aTexts[1],
                          QString("O arquivo foi recuperado de uma ordenação interrompida: 3 chaves restauradas."));
                EXPECT_EQ(KeyFile::histogram(aResult, 0, aResult.size()), KeyFile::histogram(aKey, 0, aKey.size()));
            }
            else if (answer.isJournalLeft)
            {
                EXPECT_EQ(shown.aTexts.size(), 1) << "the action went on";
                EXPECT_EQ(aResult, aDamaged);
            }
            else if (std::string(sButton) != "pushButton_Sort_Quicksort")
            {
                EXPECT_EQ(aResult, aDamaged);
            }
        }
    }
}

// The quicksort page says before Sort!, on the line where its figures go,
// that it sorts the chosen file itself; its sort's figures take the line,
// and any later sort or check gives it back. The merges' lines stay empty
// until their own sorts.
TEST_F(MainWindowTest, TheQuicksortPageSaysItSortsTheFileItself)
{
    QLabel* quicksort = find<QLabel>("label_Figures_Quicksort");
    EXPECT_EQ(quicksort->text(), MainWindow::inPlaceNote());
    EXPECT_TRUE(quicksort->text().contains("próprio arquivo"));
    EXPECT_TRUE(find<QLabel>("label_Figures_BalancedMerge")->text().isEmpty());
    EXPECT_TRUE(find<QLabel>("label_Figures_PolyphaseMerge")->text().isEmpty());
    // In view, under Sort!, and whole.
    const QWidget* sortButton = find<QPushButton>("pushButton_Sort_Quicksort");
    EXPECT_GE(quicksort->geometry().top(), sortButton->geometry().bottom());
    EXPECT_LE(quicksort->fontMetrics().horizontalAdvance(quicksort->text()), quicksort->contentsRect().width());

    writeFile("UnsortedFile.bin", KeyFile::makeKeys(2000, KeyFile::Distribution::Random, 4));
    click("pushButton_Sort_Quicksort");
    ASSERT_TRUE(shown.aTexts.isEmpty()) << shown.aTexts.join(' ').toStdString();
    EXPECT_FALSE(quicksort->text().isEmpty());
    EXPECT_NE(quicksort->text(), MainWindow::inPlaceNote());
    writeFile("UnsortedFile.bin", KeyFile::makeKeys(2000, KeyFile::Distribution::Random, 5));
    click("pushButton_Sort_BalancedMerge");
    ASSERT_TRUE(shown.aTexts.isEmpty()) << shown.aTexts.join(' ').toStdString();
    EXPECT_EQ(quicksort->text().section('\n', 0, 0), MainWindow::inPlaceNote());
    EXPECT_TRUE(quicksort->text().section('\n', 1).startsWith("Previsto: área M = "))
        << quicksort->text().toStdString();
}

// Before Sort!, each page's line says what the textbook expects of the
// sort it would run, from the file's size and the page's settings, and
// follows them as they change; after the sort, the expected figures stand
// beside the measured ones, with a word on what sets them apart.
TEST_F(MainWindowTest, EachPageSaysWhatIsExpectedBeforeAndAfterItsSort)
{
    const uint32_t N = 600000;
    writeFile("UnsortedFile.bin", KeyFile::makeKeys(N, KeyFile::Distribution::Sorted, 1));
    // The file appeared after the window started: typing its name is a
    // change of the page.
    for (const char* sField :
         {"lineEdit_File_BalancedMerge", "lineEdit_File_PolyphaseMerge", "lineEdit_File_Quicksort"})
        setText(sField, "UnsortedFile.bin");
    QLabel* balanced = find<QLabel>("label_Figures_BalancedMerge");
    QLabel* polyphase = find<QLabel>("label_Figures_PolyphaseMerge");
    QLabel* quicksort = find<QLabel>("label_Figures_Quicksort");
    const auto expectedOf = [](SortJob::Method method, uint32_t uKeys, uint32_t uMemory, uint32_t uBuffer) {
        return SortJob::expectedFigures(method, uKeys, uMemory, uBuffer);
    };
    const SortJob::ExpectedFigures multiway = expectedOf(SortJob::Method::Multiway, N, SortJob::MEMORY_500MB, 1);
    EXPECT_EQ(balanced->text(), QString("Previsto: S = %1 chaves · 1 sequência · 0 passos · movidas/N 1.00\nO "
                                        "arquivo cabe na memória: uma sequência, sem intercalação.")
                                    .arg(groupedNumber(multiway.uCapacity)));
    EXPECT_TRUE(balanced->toolTip().startsWith("Previsto: S = ")) << balanced->toolTip().toStdString();
    EXPECT_TRUE(polyphase->text().startsWith("Previsto: H = ")) << polyphase->text().toStdString();
    EXPECT_TRUE(quicksort->text().startsWith(MainWindow::inPlaceNote() + "\nPrevisto: área M = "))
        << quicksort->text().toStdString();

    // The settings change the line: the replacement's heap, 40% of the keys.
    click("radioButton_isSelectionReplacement");
    find<QComboBox>("comboBox_Percentage_BalancedMerge")->setCurrentIndex(2);
    const SortJob::ExpectedFigures replacement =
        expectedOf(SortJob::Method::ReplacementSelection, N * 4 / 10, SortJob::MEMORY_500MB, 1);
    EXPECT_TRUE(
        balanced->text().startsWith("Previsto: H = " + groupedNumber(replacement.uCapacity) + " · ≈ 1 sequência"))
        << balanced->text().toStdString();
    click("radioButton_Memory_100mb_BalancedMerge");
    find<QSpinBox>("spinBox_BufferSize_BalancedMerge")->setValue(8192);
    EXPECT_TRUE(balanced->text().startsWith(
        "Previsto: H = " +
        groupedNumber(
            expectedOf(SortJob::Method::ReplacementSelection, N * 4 / 10, SortJob::MEMORY_100MB, 8192).uCapacity)))
        << balanced->text().toStdString();
    // No file, no figures.
    setText("lineEdit_File_PolyphaseMerge", "missing.bin");
    EXPECT_TRUE(polyphase->text().isEmpty());
    setText("lineEdit_File_PolyphaseMerge", "UnsortedFile.bin");
    // Each line whole within the page, under Sort!.
    const auto isWhole = [](const QLabel* label) {
        return label->heightForWidth(label->contentsRect().width()) <= label->contentsRect().height();
    };
    for (QLabel* label : {balanced, polyphase, quicksort})
    {
        EXPECT_TRUE(isWhole(label)) << label->text().toStdString();
        EXPECT_GE(label->geometry().top(), find<QPushButton>("pushButton_Sort_BalancedMerge")->geometry().bottom());
        EXPECT_LE(label->geometry().bottom(), label->parentWidget()->rect().bottom());
    }

    // A sorted input: one run from more keys than the heap's 2H takes on
    // random keys, and the line says so beside the expected figures. The
    // file is sparse, the sort a stand-in that makes one run.
    const uint32_t uMany = 60000000;
    ASSERT_EQ(truncate(path("UnsortedFile.bin").c_str(), off_t(2) * uMany), 0);
    find<QComboBox>("comboBox_Percentage_BalancedMerge")->setCurrentIndex(0);
    const SortJob::ExpectedFigures sorted =
        expectedOf(SortJob::Method::ReplacementSelection, uMany, SortJob::MEMORY_100MB, 8192);
    ASSERT_LT(sorted.uCapacity * 2, uMany) << "the heap holds every key: no note to see";
    onSort = [](const SortCall& call) {
        SortStatistics::setInitialRuns(1);
        IoCount::addWritten(call.uKeyQuantity);
        const int iOutput = open("SortedFile.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(iOutput, 0);
        ASSERT_EQ(ftruncate(iOutput, off_t(2) * call.uKeyQuantity), 0);
        close(iOutput);
    };
    SortJob::setRunner(recordingRunner);
    click("pushButton_Sort_BalancedMerge");
    ASSERT_TRUE(shown.aTexts.isEmpty()) << shown.aTexts.join(' ').toStdString();
    const QStringList aLine = balanced->text().split('\n');
    ASSERT_EQ(aLine.size(), 2) << balanced->text().toStdString();
    EXPECT_TRUE(aLine[0].startsWith("Sequências iniciais: 1 · ")) << aLine[0].toStdString();
    // 60 M keys over runs of 2H: two runs and one pass on random keys.
    ASSERT_EQ(sorted.uRuns, 2u);
    ASSERT_EQ(sorted.uPasses, 1u);
    EXPECT_EQ(aLine[1], "previsto: ≈ 2 sequências · 1 passo · movidas/N 2.00 · entrada já ordenada: 1 sequência");
    EXPECT_TRUE(isWhole(balanced)) << balanced->text().toStdString();
    EXPECT_TRUE(balanced->toolTip().contains("entrada já ordenada")) << balanced->toolTip().toStdString();
}
