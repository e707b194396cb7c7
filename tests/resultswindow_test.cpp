// The results window, offscreen: the session's sorts newest first with
// their figures, the chart of the selected ones in the methods' colours,
// the CSV the table saves, and Ctrl+R opening it without touching the form.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGraphicsSimpleTextItem>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QValueAxis>
#include <cmath>
#include <cstdlib>

#include "app/mainwindow.h"
#include "app/resultsmodel.h"
#include "app/resultswindow.h"
#include "keyfiles/keyfile.h"
#include "runtime/sortprogress.h"
#include "testfiles.h"
#include "windowfixture.h"

// Any box (there should be none) is answered and remembered.
class ResultsWindowTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        activate();
    }

    // Sorts UnsortedFile.bin with the method, from its page.
    void sort(SortJob::Method method)
    {
        const char* sButton = "pushButton_Sort_BalancedMerge";
        if (method == SortJob::Method::Multiway)
            find<QRadioButton>("radioButton_isMultipath")->setChecked(true);
        else if (method == SortJob::Method::ReplacementSelection)
            find<QRadioButton>("radioButton_isSelectionReplacement")->setChecked(true);
        else if (method == SortJob::Method::Polyphase)
            sButton = "pushButton_Sort_PolyphaseMerge";
        else
            sButton = "pushButton_Sort_Quicksort";
        find<QAbstractButton>(sButton)->click();
        QApplication::processEvents();
    }

    ResultsWindow* resultsWindow() { return window->findChild<ResultsWindow*>("ResultsWindow"); }
};

namespace
{
std::string slurp(const char* sPath)
{
    QFile file(sPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The moved/N panel's bar sets, one per charted sort.
QList<QBarSet*> movedSets(ResultsWindow* results)
{
    const QList<QAbstractSeries*> aSeries = results->movedChart()->series();
    if (aSeries.size() != 1)
        return {};
    return static_cast<QBarSeries*>(aSeries.front())->barSets();
}
}

TEST_F(ResultsWindowTest, ListsTheSessionsSortsNewestFirstAndChartsTheSelected)
{
    writeFile("UnsortedFile.bin", KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 7));
    sort(SortJob::Method::Multiway);
    sort(SortJob::Method::Quicksort);
    ASSERT_TRUE(shown.aTexts.isEmpty()) << shown.aTexts.join(' ').toStdString();

    find<QAbstractButton>("toolButton_Results")->click();
    ResultsWindow* results = resultsWindow();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    EXPECT_EQ(results->windowTitle(), "Resultados");
    EXPECT_FALSE(results->isModal());
    QTableView* table = results->findChild<QTableView*>("tableView_Results");
    ASSERT_NE(table, nullptr);
    const QAbstractItemModel* model = table->model();
    ASSERT_EQ(model->rowCount(), 2);
    const struct
    {
        int iRow;
        const char* sMethod;
    } ROWS[] = {{0, "quicksort"}, {1, "multiway"}};
    for (const auto& row : ROWS)
    {
        SCOPED_TRACE(row.sMethod);
        const auto cell = [&](int iColumn) { return model->index(row.iRow, iColumn).data().toString(); };
        EXPECT_EQ(cell(ResultsModel::FILE_COLUMN), "./UnsortedFile.bin");
        EXPECT_EQ(cell(ResultsModel::METHOD_COLUMN), row.sMethod);
        EXPECT_EQ(cell(ResultsModel::KEYS_COLUMN).remove(QRegularExpression("\\D")), "3000");
        EXPECT_EQ(cell(ResultsModel::BUDGET_COLUMN), "500 mb");
        EXPECT_EQ(cell(ResultsModel::STATUS_COLUMN), "ordenado");
        EXPECT_GE(cell(ResultsModel::MOVED_COLUMN).toDouble(), 1.0);
        EXPECT_GE(cell(ResultsModel::PASSES_COLUMN).toInt(), row.iRow == 0 ? 1 : 0);
    }

    // Nothing selected: every sort, one moved/N bar set each, in its
    // method's colour; the time panel stacks them by stage.
    QList<QBarSet*> aSet = movedSets(results);
    ASSERT_EQ(aSet.size(), 2);
    EXPECT_EQ(aSet[0]->color(), QColor(SortJob::methodColour(SortJob::Method::Quicksort)));
    EXPECT_EQ(aSet[1]->color(), QColor(SortJob::methodColour(SortJob::Method::Multiway)));
    ASSERT_EQ(results->timeChart()->series().size(), 1);
    EXPECT_NE(qobject_cast<QStackedBarSeries*>(results->timeChart()->series().front()), nullptr);

    // One sort selected: the charts show it alone.
    table->selectionModel()->select(model->index(1, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    aSet = movedSets(results);
    ASSERT_EQ(aSet.size(), 1);
    EXPECT_EQ(aSet[0]->color(), QColor(SortJob::methodColour(SortJob::Method::Multiway)));
    for (QBarSet* set : static_cast<QStackedBarSeries*>(results->timeChart()->series().front())->barSets())
        EXPECT_EQ(set->count(), 1);

    // A third sort comes at the top.
    sort(SortJob::Method::Polyphase);
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(0, ResultsModel::METHOD_COLUMN).data().toString(), "polyphase");

    // The CSV holds the table's rows, in its order, under compare's names.
    ASSERT_TRUE(results->saveCsv("results.csv"));
    const QStringList aLine = QString::fromStdString(slurp("results.csv")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(aLine.size(), 4);
    EXPECT_TRUE(aLine[0].startsWith("file,method,keys,")) << aLine[0].toStdString();
    EXPECT_TRUE(aLine[0].contains(",moved_per_key,first_stage_s,later_stages_s,"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(aLine[i + 1].startsWith("./UnsortedFile.bin," +
                                            model->index(i, ResultsModel::METHOD_COLUMN).data().toString() + ",3000,"))
            << aLine[i + 1].toStdString();
    ASSERT_TRUE(results->saveChart("chart.png"));
    ASSERT_TRUE(results->saveChart("chart.svg"));
    EXPECT_EQ(slurp("chart.png").substr(1, 3), "PNG");
    EXPECT_NE(slurp("chart.svg").find("<svg"), std::string::npos);
}

namespace
{
// The window whose page a stand-in sorter edits while its sort runs, as
// a user can through the sorters' pumps.
MainWindow* edited = nullptr;

void editingRunner(SortJob::Method method, const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize,
                   uint32_t uBufferSize)
{
    for (const char* sField : {"lineEdit_File_BalancedMerge", "lineEdit_File_Quicksort"})
        edited->findChild<QLineEdit*>(sField)->setText("typed-meanwhile.bin");
    for (const char* sButton :
         {"radioButton_isMultipath", "radioButton_Memory_500mb_BalancedMerge", "radioButton_Memory_500mb_Quicksort"})
        edited->findChild<QRadioButton*>(sButton)->setChecked(true);
    for (const char* sBox : {"comboBox_Percentage_BalancedMerge", "comboBox_Percentage_Quicksort"})
        edited->findChild<QComboBox*>(sBox)->setCurrentIndex(0);
    for (const char* sBuffer : {"spinBox_BufferSize_BalancedMerge", "spinBox_BufferSize_Quicksort"})
        edited->findChild<QSpinBox*>(sBuffer)->setValue(7);
    SortJob::setRunner(nullptr);
    SortJob::runSort(method, sFileName, uKeyQuantity, uMemorySize, uBufferSize);
}
}

// The page edited while its sort runs: the row, the CSV and the result
// line name the file and the settings of the press, not what the page
// holds when the sort ends.
TEST_F(ResultsWindowTest, TheRowKeepsTheFileAndSettingsOfThePress)
{
    const struct
    {
        const char* sType;
        const char* sMemory;
        const char* sPercentage;
        const char* sBuffer;
        const char* sSort;
        SortJob::Method method;
        const char* sResult;
    } CASES[] = {
        {"radioButton_isSelectionReplacement", "radioButton_Memory_100mb_BalancedMerge",
         "comboBox_Percentage_BalancedMerge", "spinBox_BufferSize_BalancedMerge", "pushButton_Sort_BalancedMerge",
         SortJob::Method::ReplacementSelection, "SortedFile.bin"},
        {nullptr, "radioButton_Memory_100mb_Quicksort", "comboBox_Percentage_Quicksort", "spinBox_BufferSize_Quicksort",
         "pushButton_Sort_Quicksort", SortJob::Method::Quicksort, "UnsortedFile.bin"},
    };
    const std::vector<int16_t> aKey = KeyFile::makeKeys(3000, KeyFile::Distribution::Random, 12);
    edited = window.get();
    find<QAbstractButton>("toolButton_Results")->click();
    ResultsWindow* results = resultsWindow();
    ASSERT_NE(results, nullptr);
    const QAbstractItemModel* model = results->findChild<QTableView*>("tableView_Results")->model();
    for (const auto& testCase : CASES)
    {
        SCOPED_TRACE(testCase.sSort);
        writeFile("UnsortedFile.bin", aKey);
        find<QLineEdit>(testCase.method == SortJob::Method::Quicksort ? "lineEdit_File_Quicksort"
                                                                      : "lineEdit_File_BalancedMerge")
            ->setText("./UnsortedFile.bin");
        if (testCase.sType != nullptr)
            find<QRadioButton>(testCase.sType)->setChecked(true);
        find<QRadioButton>(testCase.sMemory)->click();
        find<QComboBox>(testCase.sPercentage)->setCurrentIndex(2);  // 40%
        find<QSpinBox>(testCase.sBuffer)->setValue(600);
        SortJob::setRunner(editingRunner);
        shown.aTexts.clear();
        find<QAbstractButton>(testCase.sSort)->click();
        QApplication::processEvents();
        ASSERT_TRUE(shown.aTexts.isEmpty()) << shown.aTexts.join(' ').toStdString();

        const auto cell = [&](int iColumn) { return model->index(0, iColumn).data().toString(); };
        EXPECT_EQ(cell(ResultsModel::FILE_COLUMN), "./UnsortedFile.bin");
        EXPECT_EQ(cell(ResultsModel::METHOD_COLUMN), SortJob::methodName(testCase.method));
        EXPECT_EQ(cell(ResultsModel::KEYS_COLUMN).remove(QRegularExpression("\\D")), "1200");
        EXPECT_EQ(cell(ResultsModel::BUDGET_COLUMN), "100 mb");
        EXPECT_EQ(cell(ResultsModel::BUFFER_COLUMN), "600");
        EXPECT_EQ(cell(ResultsModel::STATUS_COLUMN), "ordenado");
        ASSERT_TRUE(results->saveCsv("results.csv"));
        const QStringList aLine = QString::fromStdString(slurp("results.csv")).split('\n', Qt::SkipEmptyParts);
        ASSERT_GE(aLine.size(), 2);
        EXPECT_TRUE(aLine[1].startsWith("./UnsortedFile.bin," + QString(SortJob::methodName(testCase.method)) +
                                        ",1200,100000000,600,"))
            << aLine[1].toStdString();
        EXPECT_EQ(window->findChild<QLabel*>("label_Result")->toolTip(),
                  QDir::current().absoluteFilePath(testCase.sResult));
        // The sort took what the press gave it, and lost no key.
        const std::vector<int16_t> aResult = readFile(testCase.sResult);
        ASSERT_GE(aResult.size(), 1200u);
        EXPECT_EQ(std::vector<int16_t>(aResult.begin(), aResult.begin() + 1200), sortedPrefix(aKey, 1200));
        if (testCase.method == SortJob::Method::Quicksort)
            EXPECT_EQ(KeyFile::histogram(aResult, 0, aResult.size()), KeyFile::histogram(aKey, 0, aKey.size()));
        else
        {
            EXPECT_EQ(aResult.size(), 1200u);
            EXPECT_EQ(readFile("UnsortedFile.bin"), aKey);
        }
    }
    EXPECT_FALSE(exists("typed-meanwhile.bin"));
}

namespace
{
// A sort as the window would list it, of 1000 keys, with one stage.
ResultsModel::Sort listedSort(SortJob::Method method, SortJob::Outcome::Status status, double seconds,
                              uint64_t uKeysWritten)
{
    ResultsModel::Sort sort;
    sort.sFile = "./UnsortedFile.bin";
    sort.method = method;
    sort.uKeyCount = 1000;
    sort.uMemorySize = SortJob::MEMORY_100MB;
    sort.uBufferSize = 8192;
    sort.seconds = seconds;
    sort.outcome.status = status;
    sort.outcome.figures.uKeysWritten = uKeysWritten;
    SortProgress::StageTime stage;
    stage.stage = SortProgress::Stage::RunGeneration;
    stage.seconds = seconds / 2;
    sort.outcome.aStage.push_back(stage);
    return sort;
}

QList<QBarSet*> barSets(QChart* chart)
{
    const QList<QAbstractSeries*> aSeries = chart->series();
    if (aSeries.size() != 1)
        return {};
    return static_cast<QAbstractBarSeries*>(aSeries.front())->barSets();
}

double axisMax(QChart* chart)
{
    const QList<QAbstractAxis*> aAxis = chart->axes(Qt::Vertical);
    return aAxis.size() == 1 ? static_cast<QValueAxis*>(aAxis.front())->max() : -1.0;
}

// The words written across a chart's bars, by their text, with the centre
// of each in the chart's coordinates.
QMap<QString, QPointF> endings(QGraphicsItem* item)
{
    QMap<QString, QPointF> aEnding;
    for (QGraphicsItem* child : item->childItems())
    {
        const QGraphicsSimpleTextItem* text = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(child);
        if (text != nullptr && text->isVisible() && (text->text() == "interrompido" || text->text() == "falhou"))
            aEnding.insert(text->text(), text->mapToScene(text->boundingRect().center()));
        aEnding.insert(endings(child));
    }
    return aEnding;
}
}

// An interrupted or a failed sort has no time and no moved/N to compare:
// each panel draws it as hatching to its top, with how it ended written
// across, and neither its time nor its moved/N stretches the scale; the
// finished sort keeps its bars. The saved chart says the same, and the
// table shows how each sort ended beside its method.
TEST_F(ResultsWindowTest, SortsThatDidNotFinishAreHatchedAndNamedNotMeasured)
{
    ResultsModel model;
    model.addSort(listedSort(SortJob::Method::Multiway, SortJob::Outcome::Status::Sorted, 2.0, 3000));
    model.addSort(listedSort(SortJob::Method::ReplacementSelection, SortJob::Outcome::Status::Interrupted, 3.14, 240));
    model.addSort(listedSort(SortJob::Method::Polyphase, SortJob::Outcome::Status::Failed, 9.5, 5000));
    ResultsWindow results(&model);
    results.show();
    QApplication::processEvents();
    ASSERT_EQ(results.chartedRows(), (QList<int>{0, 1, 2}));

    // Newest first: the failed, the interrupted, then the finished sort.
    const struct
    {
        int iCategory;
        const char* sEnding;  // nullptr: finished
    } SORTS[] = {{0, "falhou"}, {1, "interrompido"}, {2, nullptr}};
    for (QChart* chart : {results.timeChart(), results.movedChart()})
    {
        const bool isTime = chart == results.timeChart();
        SCOPED_TRACE(isTime ? "time" : "moved/N");
        const double top = axisMax(chart);
        EXPECT_GT(top, 0.0);
        EXPECT_LT(top, isTime ? 3.14 : 5.0) << "a sort that did not finish sets the scale";
        const QList<QBarSet*> aSet = barSets(chart);
        ASSERT_FALSE(aSet.isEmpty());
        const QMap<QString, QPointF> aEnding = endings(chart);
        EXPECT_EQ(aEnding.keys(), (QStringList{"falhou", "interrompido"}));
        for (const auto& sort : SORTS)
        {
            SCOPED_TRACE(sort.sEnding != nullptr ? sort.sEnding : "finished");
            // The time panel has a category per sort; moved/N, a set.
            QList<QBarSet*> aDrawn;
            for (QBarSet* set : aSet)
            {
                const int iValue = isTime ? sort.iCategory : 0;
                const bool isOwn = isTime || aSet.indexOf(set) == sort.iCategory;
                if (isOwn && set->at(iValue) != 0.0)
                    aDrawn.append(set);
            }
            if (sort.sEnding == nullptr)
            {
                double total = 0.0;
                for (QBarSet* set : aDrawn)
                {
                    EXPECT_EQ(set->brush().style(), Qt::SolidPattern);
                    total += set->at(isTime ? sort.iCategory : 0);
                }
                EXPECT_DOUBLE_EQ(total, isTime ? 2.0 : 3.0);
                continue;
            }
            ASSERT_EQ(aDrawn.size(), 1);
            EXPECT_EQ(aDrawn[0]->brush().style(), Qt::BDiagPattern);
            EXPECT_DOUBLE_EQ(aDrawn[0]->at(isTime ? sort.iCategory : 0), top);
            EXPECT_TRUE(aDrawn[0]->label().endsWith(QString(" · ") + sort.sEnding)) << aDrawn[0]->label().toStdString();
            // The word stands on its own bar: in the plot, and on the time
            // panel nearer its category's centre than any other's.
            const QPointF centre = aEnding.value(sort.sEnding);
            EXPECT_TRUE(chart->plotArea().contains(chart->mapFromScene(centre))) << centre.x() << "," << centre.y();
            if (isTime)
            {
                const qreal x = chart->mapFromScene(centre).x();
                for (int iOther = 0; iOther < 3; ++iOther)
                    EXPECT_LE(std::abs(x - chart->mapToPosition(QPointF(sort.iCategory, 0)).x()),
                              std::abs(x - chart->mapToPosition(QPointF(iOther, 0)).x()));
            }
        }
        // On the moved/N panel the words stand in the sets' order.
        if (!isTime)
        {
            EXPECT_LT(aEnding.value("falhou").x(), aEnding.value("interrompido").x());
        }
    }

    // The interrupted sort alone: hatching to the top of a scale that
    // none of its figures set.
    QTableView* table = results.findChild<QTableView*>("tableView_Results");
    table->selectionModel()->select(model.index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(axisMax(results.timeChart()), 1.0);
    EXPECT_EQ(endings(results.timeChart()).keys(), QStringList{"interrompido"});
    for (QBarSet* set : barSets(results.timeChart()))
        EXPECT_TRUE(set->at(0) == 0.0 || (set->brush().style() == Qt::BDiagPattern && set->at(0) == 1.0));
    table->clearSelection();
    QApplication::processEvents();

    ASSERT_TRUE(results.saveChart("chart.svg"));
    const std::string sSvg = slurp("chart.svg");
    for (const char* sWord : {">interrompido<", ">falhou<"})
        EXPECT_NE(sSvg.find(sWord), std::string::npos) << sWord;
    EXPECT_NE(sSvg.find("fillpattern"), std::string::npos) << "no hatching";
    ASSERT_TRUE(results.saveChart("chart.png"));
    EXPECT_EQ(slurp("chart.png").substr(1, 3), "PNG");

    for (int iRow = 0; iRow < model.rowCount(); ++iRow)
        EXPECT_TRUE(
            table->viewport()->rect().contains(table->visualRect(model.index(iRow, ResultsModel::STATUS_COLUMN))))
            << iRow;
    EXPECT_EQ(model.index(1, ResultsModel::STATUS_COLUMN).data().toString(), "interrompido");
}

// Ctrl+R opens the window over the form, which stays as it was: the page,
// the file and the settings.
TEST_F(ResultsWindowTest, CtrlROpensItWithoutTouchingTheForm)
{
    QTabWidget* tabs = find<QTabWidget>("tabWidget");
    tabs->setCurrentIndex(2);
    find<QLineEdit>("lineEdit_File_Quicksort")->setText("other.bin");
    find<QRadioButton>("radioButton_Memory_100mb_Quicksort")->click();
    find<QSpinBox>("spinBox_BufferSize_Quicksort")->setValue(77);
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    QApplication::processEvents();
    ResultsWindow* results = resultsWindow();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    EXPECT_EQ(results->findChild<QTableView*>("tableView_Results")->model()->rowCount(), 0);
    EXPECT_TRUE(movedSets(results).isEmpty());
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_EQ(find<QLineEdit>("lineEdit_File_Quicksort")->text(), "other.bin");
    EXPECT_TRUE(find<QRadioButton>("radioButton_Memory_100mb_Quicksort")->isChecked());
    EXPECT_EQ(find<QSpinBox>("spinBox_BufferSize_Quicksort")->value(), 77);
    EXPECT_TRUE(window->isEnabled());
    // A second Ctrl+R shows the same window, not another.
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(window->findChildren<ResultsWindow*>().size(), 1);
}

// With SORTBENCH_RESULTS_SCREENSHOT set, the window after a sort with each
// method on one file, grabbed to that PNG (for the README).
TEST_F(ResultsWindowTest, ScreenshotAfterEveryMethod)
{
    const char* sPath = std::getenv("SORTBENCH_RESULTS_SCREENSHOT");
    if (sPath == nullptr)
        GTEST_SKIP() << "SORTBENCH_RESULTS_SCREENSHOT is not set";
    const char* sKeys = std::getenv("SORTBENCH_RESULTS_KEYS");
    writeFile("UnsortedFile.bin",
              KeyFile::makeKeys(sKeys != nullptr ? std::atoi(sKeys) : 2000000, KeyFile::Distribution::Random, 8));
    for (const char* sMemory : {"radioButton_Memory_100mb_BalancedMerge", "radioButton_Memory_100mb_PolyphaseMerge",
                                "radioButton_Memory_100mb_Quicksort"})
        find<QRadioButton>(sMemory)->click();
    // The tools' buffer setting: at the window's 1 the quicksort's time is
    // its system calls, and the merges' bars would not show beside it.
    for (const char* sBuffer :
         {"spinBox_BufferSize_BalancedMerge", "spinBox_BufferSize_PolyphaseMerge", "spinBox_BufferSize_Quicksort"})
        find<QSpinBox>(sBuffer)->setValue(8192);
    for (SortJob::Method method : SortJob::ALL_METHODS)
        sort(method);
    ASSERT_TRUE(shown.aTexts.isEmpty()) << shown.aTexts.join(' ').toStdString();
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_TRUE(resultsWindow()->grab().save(QString::fromLocal8Bit(sPath), "PNG"));
}
