// Every method of the table can be run from every front end that lists
// methods: sortbench-cli's sort and compare, and a page of the window, and
// the window has its words. A method added to the table and forgotten by
// one of them fails here by name.
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "app/methodtexts.h"
#include "jobs/methods.h"
#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "testfiles.h"
#include "toolrunner.h"
#include "windowfixture.h"

class FrontEndMethodsTest : public ToolsTest
{
};

TEST_F(FrontEndMethodsTest, SortRunsEveryMethodByItsName)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 5);
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        const char* sName = SortJob::methodName(method);
        writeFile("keys.bin", aKey);
        std::remove("SortedFile.bin");
        const Outcome outcome = cli({"sort", "-m", sName, "--memory", "4000", "keys.bin"});
        EXPECT_EQ(outcome.iStatus, 0) << sName << ": " << outcome.sErr;
        const char* sResult = SortJob::methodRow(method).isInPlace ? "keys.bin" : "SortedFile.bin";
        EXPECT_EQ(readFile(sResult), sortedPrefix(aKey, aKey.size())) << sName;
    }
}

TEST_F(FrontEndMethodsTest, CompareRunsEveryMethodByDefault)
{
    writeFile("keys.bin", KeyFile::makeKeys(1000, KeyFile::Distribution::Random, 6));
    const Outcome outcome = cli({"compare", "--memory", "4000", "--csv", "rows.csv", "keys.bin"});
    EXPECT_EQ(outcome.iStatus, 0) << outcome.sErr;
    // The CSV's second field is the method of the row.
    std::set<std::string> aCompared;
    std::istringstream rows(slurp("rows.csv"));
    std::string sRow;
    std::getline(rows, sRow);
    while (std::getline(rows, sRow))
    {
        const size_t iFirst = sRow.find(',') + 1;
        aCompared.insert(sRow.substr(iFirst, sRow.find(',', iFirst) - iFirst));
    }
    for (SortJob::Method method : SortJob::ALL_METHODS)
        EXPECT_EQ(aCompared.count(SortJob::methodName(method)), 1u) << SortJob::methodName(method);
}

namespace
{
std::vector<SortJob::Method> aWindowSort;

void recordingRunner(SortJob::Method method, const char*, uint32_t uKeyQuantity, uint32_t, uint32_t)
{
    aWindowSort.push_back(method);
    // A merge's output of the right size, as the window checks.
    if (SortJob::isMergeMethod(method))
        KeyFile::writeKeys("SortedFile.bin", std::vector<int16_t>(uKeyQuantity, 0));
}
}

class WindowMethodsTest : public WindowTest
{
};

// Each page's Sort! button, once for each method choice on the page (its
// radio buttons other than the memory ones), found in the window as it is:
// a new page or choice is tried without a change here.
TEST_F(WindowMethodsTest, APageOfTheWindowRunsEveryMethod)
{
    aWindowSort.clear();
    SortJob::setRunner(recordingRunner);
    writeFile("UnsortedFile.bin", std::vector<int16_t>(10, 1));
    QTabWidget* tabs = window->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    for (QPushButton* sort : window->findChildren<QPushButton*>())
    {
        if (!sort->objectName().startsWith("pushButton_Sort_"))
            continue;
        QWidget* page = nullptr;
        for (int i = 0; i < tabs->count(); ++i)
        {
            if (tabs->widget(i)->isAncestorOf(sort))
                page = tabs->widget(i);
        }
        ASSERT_NE(page, nullptr) << sort->objectName().toStdString();
        std::vector<QRadioButton*> aChoice;
        for (QRadioButton* radio : page->findChildren<QRadioButton*>())
        {
            if (!radio->objectName().contains("Memory"))
                aChoice.push_back(radio);
        }
        if (aChoice.empty())
            aChoice.push_back(nullptr);
        for (QRadioButton* choice : aChoice)
        {
            if (choice != nullptr)
                choice->click();
            sort->click();
        }
    }
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        const bool isRun = std::find(aWindowSort.begin(), aWindowSort.end(), method) != aWindowSort.end();
        EXPECT_TRUE(isRun) << SortJob::methodName(method) << " has no page in the window that runs it";
    }
    EXPECT_EQ(shown.iCount, 0) << shown.sText.toStdString();
}

// The buffer tool tip says what the setting does, and the figures line
// names the runs and the steps the method has, and only those: a kind of
// step without a name would leave a bare number on the line.
TEST(MethodTextsTest, EveryMethodHasTheWindowsWordsForWhatItDoes)
{
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        SCOPED_TRACE(SortJob::methodName(method));
        const SortJob::MethodRow& row = SortJob::methodRow(method);
        EXPECT_FALSE(MethodTexts::bufferHelp(method).isEmpty());
        EXPECT_EQ(MethodTexts::runsLabel(method).isEmpty(), !row.isMakingRuns);
        EXPECT_EQ(MethodTexts::stepsLabel(method).isEmpty(), row.stepStage == SortProgress::Stage::None);
    }
}
