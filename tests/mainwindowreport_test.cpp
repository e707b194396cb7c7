// What the window says about a sort, on Qt's offscreen platform: the time
// whole beside a result path that gives way, the sort's figures on its
// page, its progress with the terminal status line's figures, and a stop
// from the window (Esc or the stop button) that keeps every key and the
// window. Modal boxes are read and closed by the window fixture's
// watcher.
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include "app/mainwindow.h"
#include "app/progresstext.h"
#include "app/resultlabel.h"
#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "progressstate.h"
#include "runtime/eventpump.h"
#include "runtime/sortcounters.h"
#include "runtime/sortprogress.h"
#include "testfiles.h"
#include "tools/statustext.h"
#include "windowfixture.h"

namespace
{
// The quicksort's state: its total is an estimate.
SortProgress::State estimated(SortProgress::State state)
{
    state.isSortTotalEstimated = true;
    return state;
}

// The terminal's share in the window's words: "about 40%" is "cerca de 40 %".
QString windowShare(const std::string& sTerminal)
{
    QString sShare = QString::fromStdString(sTerminal);
    sShare.replace("about ", "cerca de ");
    sShare.replace("% of this stage", " % desta etapa");
    if (sShare.endsWith("%") && !sShare.endsWith(" %"))
        sShare.insert(sShare.size() - 1, ' ');
    return sShare;
}
}

// The window's progress in its words, with the terminal's figures: the
// same share done, time so far and time left. The share is the whole
// sort's wherever its size is known, and the stage's, named, before.
TEST(ProgressText, ShowsTheTerminalsShareTimeSoFarAndTimeLeft)
{
    typedef SortProgress::Stage Stage;
    const struct
    {
        SortProgress::State state;
        double seconds;
        const char* sText;
    } CASES[] = {
        {progressState(Stage::MergePass, 2, 3, 38, 100, 600, 1000), 14.0,
         "Intercalação: passo 2 de 3 · 60 % · 14.0 s · faltam cerca de 9 s"},
        {progressState(Stage::RunGeneration, 0, 0, 45, 100, 90, 800), 1.04,
         "Geração das sequências iniciais · 11 % · 1.0 s · faltam cerca de 8 s"},
        {progressState(Stage::MergePhase, 3, 9, 1, 3, 100, 1000), 14.0,
         "Intercalação polifásica: fase 3 de 9 · 10 % · 14.0 s · faltam cerca de 2 min 06 s"},
        {progressState(Stage::MergePass, 1, 2, 1, 100, 1, 1000), 4.0,
         "Intercalação: passo 1 de 2 · 0 % · 4.0 s · faltam cerca de 1 h 06 min"},
        // The quicksort's share is an estimate.
        {estimated(progressState(Stage::Partition, 12, 0, 38, 100, 4000, 10000)), 3.1,
         "Partição: passo 12 · cerca de 40 % · 3.1 s · faltam cerca de 5 s"},
        // A sort whose total is not known: the stage's share, and no time
        // left, never a guess.
        {progressState(Stage::Partition, 12, 0, 38, 100, 5000), 3.1, "Partição: passo 12 · 38 % desta etapa · 3.1 s"},
        {progressState(Stage::RunGeneration, 0, 0, 45, 100, 45), 6.0,
         "Geração das sequências iniciais · 45 % desta etapa · 6.0 s"},
        // Nothing moved yet: no time left.
        {progressState(Stage::RunGeneration, 0, 0, 0, 100, 0, 1000), 0.1,
         "Geração das sequências iniciais · 0 % · 0.1 s"},
        // A stage whose size is not known shows no percent.
        {progressState(Stage::RunGeneration, 0, 0, 7, 0), 0.2, "Geração das sequências iniciais · 0.2 s"},
        // Before the first stage there is nothing to say.
        {progressState(Stage::None, 0, 0, 0, 0), 0.3, ""},
    };
    for (const auto& testCase : CASES)
    {
        const QString sText = progressText(testCase.state, testCase.seconds);
        EXPECT_EQ(sText, QString(testCase.sText));
        if (testCase.state.stage == Stage::None)
            continue;
        // The terminal's line for the same moment carries the same figures.
        const std::string sLine = StatusText::line("m", testCase.state, testCase.seconds, false);
        const std::string sShare = StatusText::share(testCase.state, false);
        if (!sShare.empty())
        {
            EXPECT_TRUE(sText.contains(" · " + windowShare(sShare) + " · ")) << sLine;
        }
        const std::string sLeft = StatusText::timeLeft(testCase.state, testCase.seconds);
        const QString sTerminalLeft = sLeft.empty() ? QString() : QString::fromStdString(sLeft).mid(6).chopped(5);
        EXPECT_EQ(sText.section(" · faltam cerca de ", 1), sTerminalLeft) << sLine;
        EXPECT_TRUE(sText.contains(" · " + QString::fromStdString(SortProgress::elapsedText(testCase.seconds))))
            << sLine;
    }
}

namespace
{
// The widgets of the status bar that a test reads by name.
template <typename T>
T* statusWidget(MainWindow* window, const char* sName)
{
    return window->statusBar()->findChild<T*>(sName);
}
}

class MainWindowReportTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Esc reaches the window that has the focus, as a user's would.
        activate();
    }

    void TearDown() override
    {
        EventPump::setObserver(nullptr);
        WindowTest::TearDown();
    }
};

namespace
{
// What the busy bar showed once the progress line beside it read a text.
struct BarSeen
{
    int iMinimum;
    int iMaximum;
    int iValue;
    QString sFormat;
    QString sLine;
};
MainWindow* barWindow = nullptr;
std::vector<BarSeen> aBarSeen;

// Lets the window's progress timer show the state the stand-in set, as a
// sorter's pumps would, and notes the bar beside the line that reads sPart.
void noteBarOnceLineReads(const char* sPart)
{
    QLabel* label = nullptr;
    const bool isShown = QTest::qWaitFor(
        [&] {
            label = statusWidget<QLabel>(barWindow, "label_Progress");
            return label != nullptr && label->text().contains(QString::fromUtf8(sPart));
        },
        20000);
    QProgressBar* bar = statusWidget<QProgressBar>(barWindow, "progressBar_Sort");
    if (!isShown || bar == nullptr)
    {
        aBarSeen.push_back(BarSeen{-1, -1, -1, QString(), label != nullptr ? label->text() : QString()});
        return;
    }
    aBarSeen.push_back(BarSeen{bar->minimum(), bar->maximum(), bar->value(), bar->format(), label->text()});
}

// A merge's progress as replacement selection gives it: half of its run
// generation, the sort's size not known yet; then a quarter of the first of
// two passes (2500 of 6000 keys moved).
void replacementProgress(SortJob::Method, const char*, uint32_t, uint32_t, uint32_t)
{
    SortProgress::beginStage(SortProgress::Stage::RunGeneration, 0, 0, 2000);
    IoCount::addRead(1000);
    noteBarOnceLineReads("desta etapa");
    SortProgress::setSortTotal(6000);
    SortProgress::beginStage(SortProgress::Stage::MergePass, 1, 2, 2000);
    IoCount::addWritten(1000);
    IoCount::addRead(500);
    noteBarOnceLineReads("passo 1 de 2 · 41 %");
    KeyFile::writeKeys("SortedFile.bin", std::vector<int16_t>(10, 7));
}

// The quicksort's, after its first step over 1000 keys with an area of 101
// keys: 2000 of about 6400 keys moved.
void quicksortProgress(SortJob::Method, const char*, uint32_t, uint32_t, uint32_t)
{
    SortProgress::beginPartitions(1000, 101);
    SortProgress::beginStage(SortProgress::Stage::Partition, 1, 0, 2000);
    IoCount::addRead(1000);
    IoCount::addWritten(1000);
    SortProgress::partitioned(1000, 100, 800);
    noteBarOnceLineReads("cerca de 31 %");
}
}

// The busy bar stays busy while the sort's size is not known, and fills
// with the sort's share, per mille, once it is: the figure on the bar is
// the line's, estimate included. It goes with the sort.
TEST_F(MainWindowReportTest, TheBusyBarFillsOnceTheSortsShareIsKnown)
{
    writeFile("UnsortedFile.bin", std::vector<int16_t>(10, 7));
    barWindow = window.get();
    aBarSeen.clear();
    find<QRadioButton>("radioButton_isSelectionReplacement")->setChecked(true);
    SortJob::setRunner(replacementProgress);
    click("pushButton_Sort_BalancedMerge");
    SortJob::setRunner(quicksortProgress);
    click("pushButton_Sort_Quicksort");
    SortJob::setRunner(nullptr);
    ASSERT_EQ(aBarSeen.size(), 3u);
    const struct
    {
        int iMaximum;
        int iValue;
        const char* sFormat;
    } EXPECTED[] = {{0, -1, nullptr}, {1000, 416, "41 %"}, {1000, 312, "cerca de 31 %"}};
    for (size_t i = 0; i < aBarSeen.size(); ++i)
    {
        SCOPED_TRACE(aBarSeen[i].sLine.toStdString());
        EXPECT_EQ(aBarSeen[i].iMinimum, 0);
        EXPECT_EQ(aBarSeen[i].iMaximum, EXPECTED[i].iMaximum);
        if (EXPECTED[i].sFormat == nullptr)
            continue;
        EXPECT_EQ(aBarSeen[i].iValue, EXPECTED[i].iValue);
        EXPECT_EQ(aBarSeen[i].sFormat, QString(EXPECTED[i].sFormat));
    }
    EXPECT_EQ(statusWidget<QProgressBar>(window.get(), "progressBar_Sort"), nullptr);
}

namespace
{
// What the status bar names after each kind of sort: a merge's output, or
// the file sorted in place.
const struct
{
    const char* sButton;
    const char* sLead;
    const char* sResult;
} RESULT_CASES[] = {
    {"pushButton_Sort_BalancedMerge", "Resultado: ", "SortedFile.bin"},
    {"pushButton_Sort_Quicksort", "Ordenado no próprio arquivo: ", "UnsortedFile.bin"},
};
}

// In a folder whose path is far longer than the status bar, the time still
// shows whole, the result's path gives way in its middle, and the line keeps
// its lead and its sync time. A check then takes the sort's report away.
TEST_F(MainWindowReportTest, TheTimeShowsWholeBesideAPathThatGivesWay)
{
    std::string sFolder = ".";
    for (char c : {'a', 'b', 'c'})
    {
        sFolder += "/" + std::string(200, c);
        ASSERT_EQ(mkdir(sFolder.c_str(), 0755), 0);
    }
    ASSERT_EQ(chdir(sFolder.c_str()), 0);
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 5);
    writeFile("UnsortedFile.bin", aKey);
    const auto& CASES = RESULT_CASES;
    QStatusBar* bar = window->statusBar();
    QLabel* time = statusWidget<QLabel>(window.get(), "label_Time");
    QLabel* result = statusWidget<QLabel>(window.get(), "label_Result");
    ASSERT_NE(time, nullptr);
    ASSERT_NE(result, nullptr);
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sButton);
        shown.aTexts.clear();
        click(testCase.sButton);
        QApplication::processEvents();
        ASSERT_TRUE(shown.aTexts.isEmpty()) << shown.aTexts.join(' ').toStdString();
        ASSERT_TRUE(time->isVisible());
        ASSERT_TRUE(result->isVisible());
        EXPECT_TRUE(QRegularExpression("^Tempo de execução: \\d+\\.\\d\\d Seg$").match(time->text()).hasMatch())
            << time->text().toStdString();
        // The time: inside the status bar, with room for all of its text.
        EXPECT_TRUE(bar->rect().contains(time->geometry()));
        EXPECT_GE(time->contentsRect().width(), time->fontMetrics().horizontalAdvance(time->text()));
        // The result: beside it, inside the bar, its line fitting its room.
        EXPECT_FALSE(result->geometry().intersects(time->geometry()));
        EXPECT_TRUE(bar->rect().contains(result->geometry()));
        EXPECT_LE(result->fontMetrics().horizontalAdvance(result->text()), result->contentsRect().width());
        const QString sPath = QDir::current().absoluteFilePath(testCase.sResult);
        EXPECT_GT(result->fontMetrics().horizontalAdvance(sPath), result->width()) << "the path fits anyway";
        EXPECT_TRUE(result->text().startsWith(testCase.sLead)) << result->text().toStdString();
        EXPECT_TRUE(QRegularExpression(" \\(disco: \\d+\\.\\d\\d Seg\\)$").match(result->text()).hasMatch())
            << result->text().toStdString();
        EXPECT_TRUE(result->text().contains(QChar(0x2026))) << result->text().toStdString();
        EXPECT_EQ(result->toolTip(), sPath);
    }
    EXPECT_EQ(readFile("UnsortedFile.bin"), sortedPrefix(aKey, aKey.size()));

    // A check has its own verdict; the sort's time, path and figures go.
    find<QLineEdit>("lineEdit_File_CheckSort")->setText("UnsortedFile.bin");
    shown.aTexts.clear();
    click("pushButton_CheckSort");
    EXPECT_EQ(shown.aTexts, QStringList{"Arquivo está Ordenado!"});
    EXPECT_EQ(shown.sDetail, QString("3000 chaves verificadas."));
    EXPECT_TRUE(time->isHidden());
    EXPECT_TRUE(result->isHidden());
    EXPECT_TRUE(find<QLabel>("label_Figures_Quicksort")->text().startsWith(MainWindow::inPlaceNote()));
    EXPECT_FALSE(find<QLabel>("label_Figures_Quicksort")->text().contains("Movidas/N:"));
}

// Started in a folder deeper than PATH_MAX, where the system tells no
// absolute path of the folder in one call: the result line still names the
// file the sort wrote, the merge's output or the sorted input, by its whole
// path.
TEST_F(MainWindowReportTest, TheResultPathIsRightInAFolderDeeperThanPathMax)
{
    char* sBase = realpath(sDirectory.c_str(), nullptr);
    ASSERT_NE(sBase, nullptr);
    std::string sDeep = sBase;
    std::free(sBase);
    const std::string sStep(200, 'd');
    for (int i = 0; i < 22; ++i)
    {
        ASSERT_EQ(mkdir(sStep.c_str(), 0755), 0);
        ASSERT_EQ(chdir(sStep.c_str()), 0);
        sDeep += "/" + sStep;
    }
    ASSERT_GT(sDeep.size(), size_t(PATH_MAX));
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 9);
    writeFile("UnsortedFile.bin", aKey);
    const auto& CASES = RESULT_CASES;
    ResultLabel* result = statusWidget<ResultLabel>(window.get(), "label_Result");
    ASSERT_NE(result, nullptr);
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sButton);
        shown.aTexts.clear();
        click(testCase.sButton);
        QApplication::processEvents();
        ASSERT_TRUE(shown.aTexts.isEmpty()) << shown.aTexts.join(' ').toStdString();
        // Paths this long are told by their ends only.
        const QString sExpected = QFile::decodeName(QByteArray::fromStdString(sDeep + "/" + testCase.sResult));
        EXPECT_TRUE(result->toolTip() == sExpected) << "shown: ..." << result->toolTip().right(40).toStdString();
        EXPECT_TRUE(result->fullText().startsWith(testCase.sLead + result->toolTip() + " (disco: "))
            << result->fullText().toStdString();
    }
    const std::vector<int16_t> aSorted = sortedPrefix(aKey, aKey.size());
    EXPECT_EQ(readFile("SortedFile.bin"), aSorted);
    EXPECT_EQ(readFile("UnsortedFile.bin"), aSorted);
}

// The path a result line names, in a working directory of its own.
class ResultPathTest : public WorkingDirectoryTest
{
};

// The absolute path of a result line: the name's "." steps and doubled
// slashes go, its ".." stays (a folder before it may be a link), and an
// absolute name keeps its folders.
TEST_F(ResultPathTest, IsTheNameFromTheWorkingDirectory)
{
    char* sBase = realpath(".", nullptr);
    ASSERT_NE(sBase, nullptr);
    const std::string sHere = sBase;
    std::free(sBase);
    const struct
    {
        const char* sName;
        std::string sPath;
    } CASES[] = {
        {"SortedFile.bin", sHere + "/SortedFile.bin"},   {"./UnsortedFile.bin", sHere + "/UnsortedFile.bin"},
        {"a//b/./c.bin", sHere + "/a/b/c.bin"},          {"../x/keys.bin", sHere + "/../x/keys.bin"},
        {"/srv//data/./keys.bin", "/srv/data/keys.bin"},
    };
    for (const auto& testCase : CASES)
        EXPECT_EQ(ResultLabel::absolutePath(testCase.sName), QString::fromStdString(testCase.sPath)) << testCase.sName;
}

// Past PATH_MAX, below a folder that its user cannot read, no absolute
// path can be told: the line names the file through the folder's held
// descriptor, a path that opens it while the program runs. Run in a child
// that is not root, since root reads every folder.
TEST_F(ResultPathTest, BelowAnUnreadableFolderPastPathMaxStillOpensTheFile)
{
    ASSERT_EQ(chmod(".", 0711), 0);
    const std::string sStep(200, 'u');
    ASSERT_EQ(mkdir(sStep.c_str(), 0755), 0);
    ASSERT_EQ(chdir(sStep.c_str()), 0);
    for (int i = 0; i < 22; ++i)
    {
        ASSERT_EQ(mkdir(sStep.c_str(), 0755), 0);
        ASSERT_EQ(chdir(sStep.c_str()), 0);
    }
    writeFile("keys.bin", {3, 1, 2});
    const std::string sUnreadable = sDirectory + "/" + sStep;
    ASSERT_EQ(chmod(sUnreadable.c_str(), 0311), 0);
    const pid_t iChild = fork();
    ASSERT_GE(iChild, 0);
    if (iChild == 0)
    {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        const QByteArray sPath = QFile::encodeName(ResultLabel::absolutePath("keys.bin"));
        if (!sPath.startsWith("/proc/" + QByteArray::number(qint64(getpid())) + "/fd/"))
            _exit(11);
        struct stat shown;
        struct stat here;
        if (stat(sPath.constData(), &shown) != 0 || stat("keys.bin", &here) != 0)
            _exit(12);
        _exit(shown.st_dev == here.st_dev && shown.st_ino == here.st_ino ? 0 : 13);
    }
    int iStatus = 0;
    ASSERT_EQ(waitpid(iChild, &iStatus, 0), iChild);
    ASSERT_EQ(chmod(sUnreadable.c_str(), 0755), 0);
    ASSERT_TRUE(WIFEXITED(iStatus));
    // 10: no other user; 11: not through the descriptor; 12: does not
    // open; 13: another file.
    EXPECT_EQ(WEXITSTATUS(iStatus), 0);
}

// After a sort, its page shows the sort's own figures in one line, counted
// as compare counts them; a new sort takes the last one's away.
TEST_F(MainWindowReportTest, TheFiguresOfASortShowOnItsPage)
{
    const uint32_t N = 5000;
    const std::vector<int16_t> aKey = KeyFile::makeKeys(N, KeyFile::Distribution::Random, 6);
    const struct
    {
        const char* sType;
        const char* sSort;
        const char* sLabel;
        const char* sRuns;
        const char* sPasses;
    } PAGES[] = {
        {"radioButton_isMultipath", "pushButton_Sort_BalancedMerge", "label_Figures_BalancedMerge",
         "Sequências iniciais", "Passos de intercalação"},
        {"radioButton_isSelectionReplacement", "pushButton_Sort_BalancedMerge", "label_Figures_BalancedMerge",
         "Sequências iniciais", "Passos de intercalação"},
        {nullptr, "pushButton_Sort_PolyphaseMerge", "label_Figures_PolyphaseMerge", "Sequências iniciais",
         "Fases de intercalação"},
        {nullptr, "pushButton_Sort_Quicksort", "label_Figures_Quicksort", nullptr, "Passos de partição"},
    };
    for (const auto& page : PAGES)
    {
        SCOPED_TRACE(page.sSort);
        writeFile("UnsortedFile.bin", aKey);
        if (page.sType != nullptr)
            click(page.sType);
        click(page.sSort);
        ASSERT_TRUE(shown.aTexts.isEmpty()) << shown.aTexts.join(' ').toStdString();
        const SortStatistics::Figures figures = SortStatistics::figures();
        // Every key written at least once, to its place.
        EXPECT_GE(figures.uKeysWritten, N);
        // The quicksort makes no runs, and shows none: its steps stand alone.
        const QString sRuns =
            page.sRuns == nullptr ? QString() : QString("%1: %2 · ").arg(page.sRuns).arg(figures.uInitialRuns);
        // The measured figures' line, then the expected ones.
        const QString sLine = find<QLabel>(page.sLabel)->text();
        EXPECT_TRUE(sLine.section('\n', 1).startsWith("previsto: ")) << sLine.toStdString();
        EXPECT_EQ(sLine.section('\n', 0, 0), sRuns + QString("%1: %2 · Movidas/N: %3")
                                                         .arg(page.sPasses)
                                                         .arg(figures.uPasses)
                                                         .arg(double(figures.uKeysWritten) / N, 0, 'f', 2));
        for (const char* sOther :
             {"label_Figures_BalancedMerge", "label_Figures_PolyphaseMerge", "label_Figures_Quicksort"})
        {
            // The other pages say what they would do, the quicksort's
            // first that it sorts the file itself; no figures of a sort.
            const bool isOtherPage = std::string(sOther) != page.sLabel;
            const QString sText = find<QLabel>(sOther)->text();
            EXPECT_TRUE(!isOtherPage || !sText.contains("Movidas/N:")) << sOther;
            EXPECT_TRUE(!isOtherPage || std::string(sOther) != "label_Figures_Quicksort" ||
                        sText.startsWith(MainWindow::inPlaceNote()));
        }
    }
}

// The buffer setting explained where it is set: under the defined first
// line, what the setting does for the page's method. The Balanced Merge
// page follows its type.
TEST_F(MainWindowReportTest, TheBufferToolTipSaysWhatTheSettingDoes)
{
    const auto meaning = [this](const char* sSpinBox) { return find<QSpinBox>(sSpinBox)->toolTip().section('\n', 1); };
    // What the setting takes from the heap or the area, and the size below
    // which it changes no system call (strace -c counts the same calls at
    // 1 and 8192): never "one key per call".
    for (const char* sSpinBox :
         {"spinBox_BufferSize_Quicksort", "spinBox_BufferSize_PolyphaseMerge", "spinBox_BufferSize_BalancedMerge"})
        EXPECT_FALSE(meaning(sSpinBox).contains("uma chave por chamada")) << sSpinBox;
    EXPECT_TRUE(meaning("spinBox_BufferSize_Quicksort").contains("quatro buffers guarda valor/8 chaves"));
    EXPECT_TRUE(meaning("spinBox_BufferSize_Quicksort").contains("(memória − valor)/24"));
    EXPECT_TRUE(meaning("spinBox_BufferSize_Quicksort").contains("abaixo de 512 KB, o valor não muda as chamadas"));
    EXPECT_TRUE(meaning("spinBox_BufferSize_PolyphaseMerge").contains("H = (memória − valor)/4"));
    EXPECT_TRUE(meaning("spinBox_BufferSize_PolyphaseMerge").contains("valor/4 chaves"));
    EXPECT_TRUE(meaning("spinBox_BufferSize_PolyphaseMerge").contains("abaixo de cerca de 16 KB"));
    EXPECT_TRUE(meaning("spinBox_BufferSize_BalancedMerge").contains("não dependem deste valor"));
    click("radioButton_isSelectionReplacement");
    EXPECT_TRUE(meaning("spinBox_BufferSize_BalancedMerge").contains("H = memória/4 − valor/2"));
    EXPECT_TRUE(meaning("spinBox_BufferSize_BalancedMerge").contains("valor/6 chaves"));
    EXPECT_TRUE(meaning("spinBox_BufferSize_BalancedMerge").contains("abaixo de cerca de 12 KB"));
    click("radioButton_Memory_100mb_BalancedMerge");
    EXPECT_TRUE(meaning("spinBox_BufferSize_BalancedMerge").contains("valor/6 chaves"));
    EXPECT_EQ(find<QSpinBox>("spinBox_BufferSize_BalancedMerge")->toolTip().section('\n', 0, 0),
              QString("Max: 99999994, Sistema: 8192"));
    click("radioButton_isMultipath");
    EXPECT_TRUE(meaning("spinBox_BufferSize_BalancedMerge").contains("não dependem deste valor"));
    EXPECT_EQ(find<QSpinBox>("spinBox_BufferSize_BalancedMerge")->maximum(), 99999994);
    EXPECT_EQ(find<QSpinBox>("spinBox_BufferSize_BalancedMerge")->value(), 1);
}

namespace
{
enum class StopBy
{
    Escape,
    Button
};

MainWindow* observed = nullptr;
StopBy stopBy = StopBy::Escape;
bool isStopSent = false;
bool isButtonBesideBar = false;

// At the first pump after the sort has moved keys: the stop, as a user
// gives it, and a look at the button beside the busy bar.
void stopMidSort()
{
    if (isStopSent || SortProgress::current().uSortKeysDone == 0)
        return;
    QProgressBar* bar = observed->statusBar()->findChild<QProgressBar*>();
    QToolButton* button = statusWidget<QToolButton>(observed, "toolButton_Stop");
    if (button == nullptr || bar == nullptr)
        return;
    isButtonBesideBar = button->isVisible() && button->isEnabled() &&
                        button->geometry().left() >= bar->geometry().right() &&
                        button->geometry().left() - bar->geometry().right() <= 12;
    isStopSent = true;
    if (stopBy == StopBy::Escape)
        QTest::keyClick(observed, Qt::Key_Escape);
    else
        QTest::mouseClick(button, Qt::LeftButton);
}
}

// Esc or the stop button stops a real sort as closing the window does: the
// merge leaves the input and an earlier result as they were and no work
// file, the quicksort puts every key back. The window stays, says so, and
// sorts again afterwards.
TEST_F(MainWindowReportTest, EscOrTheStopButtonStopsTheSortAndTheWindowStays)
{
    const struct
    {
        StopBy by;
        const char* sType;
        const char* sSort;
        const char* sDetail;
    } CASES[] = {
        {StopBy::Escape, nullptr, "pushButton_Sort_Quicksort",
         "O arquivo mantém todas as suas chaves, em parte ordenadas."},
        {StopBy::Button, nullptr, "pushButton_Sort_Quicksort",
         "O arquivo mantém todas as suas chaves, em parte ordenadas."},
        {StopBy::Escape, "radioButton_isMultipath", "pushButton_Sort_BalancedMerge",
         "O arquivo de entrada não foi alterado e nenhum resultado foi gravado."},
        {StopBy::Button, nullptr, "pushButton_Sort_PolyphaseMerge",
         "O arquivo de entrada não foi alterado e nenhum resultado foi gravado."},
    };
    // Large enough that the sort outlasts the pump that stops it.
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000000, KeyFile::Distribution::Random, 7);
    const std::vector<int16_t> aEarlier = {5, 6, 7};
    for (const char* sMemory : {"radioButton_Memory_100mb_BalancedMerge", "radioButton_Memory_100mb_PolyphaseMerge",
                                "radioButton_Memory_100mb_Quicksort"})
        click(sMemory);
    for (const char* sBuffer :
         {"spinBox_BufferSize_BalancedMerge", "spinBox_BufferSize_PolyphaseMerge", "spinBox_BufferSize_Quicksort"})
        find<QSpinBox>(sBuffer)->setValue(8192);
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(std::string(testCase.sSort) + (testCase.by == StopBy::Escape ? " Esc" : " button"));
        writeFile("UnsortedFile.bin", aKey);
        writeFile("SortedFile.bin", aEarlier);
        if (testCase.sType != nullptr)
            click(testCase.sType);
        shown.aTexts.clear();
        // Back to the window, as the desktop does when the last box closes.
        window->activateWindow();
        QApplication::processEvents();
        observed = window.get();
        stopBy = testCase.by;
        isStopSent = false;
        isButtonBesideBar = false;
        // The stop comes after the sort's first transfers, however fast the
        // sort: a pump's period could let a quick sort end first. (The
        // quicksort takes the transfer observer for itself; its transfers
        // are large ones.)
        IoCount::setBlockObserver([] {
            stopMidSort();
            EventPump::pumpIfDue();
        });
        IoCount::setTransferObserver(stopMidSort);
        click(testCase.sSort);
        IoCount::setTransferObserver(nullptr);
        EventPump::install();

        ASSERT_TRUE(isStopSent);
        EXPECT_TRUE(isButtonBesideBar);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(shown.aTexts, QStringList{"Ordenação interrompida!"});
        EXPECT_EQ(shown.sDetail, QString(testCase.sDetail));
        EXPECT_TRUE(statusWidget<QLabel>(window.get(), "label_Time")->isHidden()) << "the sort finished first";
        EXPECT_EQ(statusWidget<QToolButton>(window.get(), "toolButton_Stop"), nullptr);
        const std::vector<int16_t> aInput = readFile("UnsortedFile.bin");
        EXPECT_EQ(KeyFile::histogram(aInput, 0, aInput.size()), KeyFile::histogram(aKey, 0, aKey.size()));
        EXPECT_EQ(readFile("SortedFile.bin"), aEarlier);
        EXPECT_EQ(listFiles(), (std::vector<std::string>{"SortedFile.bin", "UnsortedFile.bin"}));
    }

    // The stop was for that sort only: Esc with no sort running does
    // nothing, and the next sort runs to its end.
    writeFile("UnsortedFile.bin", {4, 2, 9, 1});
    QTest::keyClick(window.get(), Qt::Key_Escape);
    shown.aTexts.clear();
    click("pushButton_Sort_Quicksort");
    EXPECT_TRUE(shown.aTexts.isEmpty()) << shown.aTexts.join(' ').toStdString();
    EXPECT_FALSE(statusWidget<QLabel>(window.get(), "label_Time")->isHidden());
    EXPECT_EQ(readFile("UnsortedFile.bin"), (std::vector<int16_t>{1, 2, 4, 9}));
}
