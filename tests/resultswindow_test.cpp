// The results window, offscreen: the session's sorts oldest first with
// their figures, the chart of the selected ones in the methods' colours,
// readable with fifty sorts, the CSV the table saves, charts saved at one
// size with their settings, the runs on the work files of a sort, and
// Ctrl+R opening it without touching the form.
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGraphicsSimpleTextItem>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMap>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QValueAxis>

#include "app/keyfiledialog.h"
#include "app/mainwindow.h"
#include "app/resultscharts.h"
#include "app/resultsmodel.h"
#include "app/resultswindow.h"
#include "app/resulttext.h"
#include "app/runsview.h"
#include "jobs/methods.h"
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

    // Sorts UnsortedFile.bin with the method, from its page: a choice of
    // the Balanced Merge page names its method in the form, the other two
    // pages hold one method each. A method on no page fails.
    void sort(SortJob::Method method)
    {
        const char* sButton = nullptr;
        for (QRadioButton* choice : window->findChildren<QRadioButton*>())
        {
            if (choice->property("method").toString() == SortJob::methodName(method))
            {
                choice->setChecked(true);
                sButton = "pushButton_Sort_BalancedMerge";
            }
        }
        if (method == SortJob::Method::Polyphase)
            sButton = "pushButton_Sort_PolyphaseMerge";
        else if (method == SortJob::Method::Quicksort)
            sButton = "pushButton_Sort_Quicksort";
        if (sButton == nullptr)
        {
            ADD_FAILURE() << SortJob::methodName(method) << " has no page to sort it from";
            return;
        }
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

// The moved/N panel's bar sets, one per method charted.
QList<QBarSet*> movedSets(ResultsWindow* results)
{
    const QList<QAbstractSeries*> aSeries = results->movedChart()->series();
    if (aSeries.size() != 1)
        return {};
    return static_cast<QAbstractBarSeries*>(aSeries.front())->barSets();
}

// The names under a chart's bars.
QStringList categories(QChart* chart)
{
    const QList<QAbstractAxis*> aAxis = chart->axes(Qt::Horizontal);
    QBarCategoryAxis* axis = aAxis.size() == 1 ? qobject_cast<QBarCategoryAxis*>(aAxis.front()) : nullptr;
    return axis != nullptr ? axis->categories() : QStringList();
}
}

TEST_F(ResultsWindowTest, ListsTheSessionsSortsOldestFirstAndChartsTheSelected)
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
    } ROWS[] = {{0, "multiway"}, {1, "quicksort"}};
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
        // A merge's runs and passes, the quicksort's partition steps, each
        // in its column, and nothing where it does not apply.
        const bool isMerge = row.iRow == 0;
        EXPECT_EQ(cell(ResultsModel::RUNS_COLUMN), isMerge ? "1" : "");
        EXPECT_EQ(cell(ResultsModel::PASSES_COLUMN), isMerge ? "0" : "");
        EXPECT_EQ(cell(ResultsModel::STEPS_COLUMN).isEmpty(), isMerge);
        EXPECT_GE(cell(ResultsModel::STEPS_COLUMN).toInt(), isMerge ? 0 : 1);
        EXPECT_EQ(model->headerData(row.iRow, Qt::Vertical).toInt(), row.iRow + 1);
    }

    // Nothing selected: every sort, oldest on the left, named by its
    // number; a moved/N bar set per method, in its colour, with a value at
    // its sort's place only; the time panel stacks them by stage.
    QList<QBarSet*> aSet = movedSets(results);
    ASSERT_EQ(aSet.size(), 2);
    EXPECT_EQ(aSet[0]->color(), QColor(SortJob::methodColour(SortJob::Method::Multiway)));
    EXPECT_EQ(aSet[1]->color(), QColor(SortJob::methodColour(SortJob::Method::Quicksort)));
    EXPECT_GT(aSet[0]->at(0), 0.0);
    EXPECT_EQ(aSet[0]->at(1), 0.0);
    EXPECT_EQ(aSet[1]->at(0), 0.0);
    EXPECT_GT(aSet[1]->at(1), 0.0);
    ASSERT_EQ(results->timeChart()->series().size(), 1);
    EXPECT_NE(qobject_cast<QStackedBarSeries*>(results->timeChart()->series().front()), nullptr);
    EXPECT_EQ(categories(results->timeChart()), (QStringList{"1", "2"}));
    EXPECT_EQ(categories(results->movedChart()), (QStringList{"1", "2"}));

    // One sort selected: the charts show it alone.
    table->selectionModel()->select(model->index(0, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    aSet = movedSets(results);
    ASSERT_EQ(aSet.size(), 1);
    EXPECT_EQ(aSet[0]->color(), QColor(SortJob::methodColour(SortJob::Method::Multiway)));
    for (QBarSet* set : static_cast<QStackedBarSeries*>(results->timeChart()->series().front())->barSets())
        EXPECT_EQ(set->count(), 1);
    EXPECT_EQ(categories(results->timeChart()), QStringList{"1"});

    // A third sort comes at the bottom, with the next number.
    sort(SortJob::Method::Polyphase);
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(2, ResultsModel::METHOD_COLUMN).data().toString(), "polyphase");
    EXPECT_EQ(model->headerData(2, Qt::Vertical).toInt(), 3);

    // The CSV holds the table's rows, in its order, under compare's names.
    ASSERT_TRUE(results->saveCsv("results.csv"));
    const QStringList aLine = QString::fromStdString(slurp("results.csv")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(aLine.size(), 4);
    EXPECT_TRUE(aLine[0].startsWith("file,method,keys,")) << aLine[0].toStdString();
    EXPECT_TRUE(aLine[0].contains(",runs,passes,steps,moved_per_key,first_stage_s,later_stages_s,"));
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
        const char* sFile;
        const char* sType;
        const char* sMemory;
        const char* sPercentage;
        const char* sBuffer;
        const char* sSort;
        SortJob::Method method;
        const char* sResult;
    } CASES[] = {
        {"lineEdit_File_BalancedMerge", "radioButton_isSelectionReplacement", "radioButton_Memory_100mb_BalancedMerge",
         "comboBox_Percentage_BalancedMerge", "spinBox_BufferSize_BalancedMerge", "pushButton_Sort_BalancedMerge",
         SortJob::Method::ReplacementSelection, "SortedFile.bin"},
        {"lineEdit_File_Quicksort", nullptr, "radioButton_Memory_100mb_Quicksort", "comboBox_Percentage_Quicksort",
         "spinBox_BufferSize_Quicksort", "pushButton_Sort_Quicksort", SortJob::Method::Quicksort, "UnsortedFile.bin"},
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
        find<QLineEdit>(testCase.sFile)->setText("./UnsortedFile.bin");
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

        const int iNewest = model->rowCount() - 1;
        const auto cell = [&](int iColumn) { return model->index(iNewest, iColumn).data().toString(); };
        EXPECT_EQ(cell(ResultsModel::FILE_COLUMN), "./UnsortedFile.bin");
        EXPECT_EQ(cell(ResultsModel::METHOD_COLUMN), SortJob::methodName(testCase.method));
        EXPECT_EQ(cell(ResultsModel::KEYS_COLUMN).remove(QRegularExpression("\\D")), "1200");
        EXPECT_EQ(cell(ResultsModel::BUDGET_COLUMN), "100 mb");
        EXPECT_EQ(cell(ResultsModel::BUFFER_COLUMN), "600");
        EXPECT_EQ(cell(ResultsModel::STATUS_COLUMN), "ordenado");
        ASSERT_TRUE(results->saveCsv("results.csv"));
        const QStringList aLine = QString::fromStdString(slurp("results.csv")).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(aLine.size(), iNewest + 2);
        EXPECT_TRUE(aLine.back().startsWith("./UnsortedFile.bin," + QString(SortJob::methodName(testCase.method)) +
                                            ",1200,100000000,600,"))
            << aLine.back().toStdString();
        EXPECT_EQ(window->findChild<QLabel*>("label_Result")->toolTip(),
                  QDir::current().absoluteFilePath(testCase.sResult));
        // The sort took what the press gave it, and lost no key.
        const std::vector<int16_t> aResult = readFile(testCase.sResult);
        ASSERT_GE(aResult.size(), 1200u);
        EXPECT_EQ(std::vector<int16_t>(aResult.begin(), aResult.begin() + 1200), sortedPrefix(aKey, 1200));
        if (SortJob::methodRow(testCase.method).isInPlace)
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

    // Oldest first: the finished, the interrupted, then the failed sort.
    const struct
    {
        int iCategory;
        const char* sEnding;  // nullptr: finished
    } SORTS[] = {{0, nullptr}, {1, "interrompido"}, {2, "falhou"}};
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
            // Both panels have a category per sort.
            QList<QBarSet*> aDrawn;
            for (QBarSet* set : aSet)
            {
                if (set->at(sort.iCategory) != 0.0)
                    aDrawn.append(set);
            }
            if (sort.sEnding == nullptr)
            {
                double total = 0.0;
                for (QBarSet* set : aDrawn)
                {
                    EXPECT_EQ(set->brush().style(), Qt::SolidPattern);
                    total += set->at(sort.iCategory);
                }
                EXPECT_DOUBLE_EQ(total, isTime ? 2.0 : 3.0);
                continue;
            }
            ASSERT_EQ(aDrawn.size(), 1);
            EXPECT_EQ(aDrawn[0]->brush().style(), Qt::BDiagPattern);
            EXPECT_DOUBLE_EQ(aDrawn[0]->at(sort.iCategory), top);
            EXPECT_TRUE(aDrawn[0]->label().endsWith(QString(" · ") + sort.sEnding)) << aDrawn[0]->label().toStdString();
            // The word stands on its own bar: in the plot, nearer its
            // category's centre than any other's.
            const QPointF centre = aEnding.value(sort.sEnding);
            EXPECT_TRUE(chart->plotArea().contains(chart->mapFromScene(centre))) << centre.x() << "," << centre.y();
            const qreal x = chart->mapFromScene(centre).x();
            for (int iOther = 0; iOther < 3; ++iOther)
                EXPECT_LE(std::abs(x - chart->mapToPosition(QPointF(sort.iCategory, 0)).x()),
                          std::abs(x - chart->mapToPosition(QPointF(iOther, 0)).x()));
        }
        EXPECT_LT(aEnding.value("interrompido").x(), aEnding.value("falhou").x());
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

namespace
{
// Fifty sorts of one file, the methods in turn, a few that did not finish.
void addFiftySorts(ResultsModel& model, const QString& sFile)
{
    const std::vector<SortJob::Method> aMethod(SortJob::ALL_METHODS.begin(), SortJob::ALL_METHODS.end());
    for (int i = 0; i < 50; ++i)
    {
        const SortJob::Method method = aMethod[size_t(i) % aMethod.size()];
        const SortJob::Outcome::Status status = i % 17 == 16   ? SortJob::Outcome::Status::Interrupted
                                                : i % 23 == 22 ? SortJob::Outcome::Status::Failed
                                                               : SortJob::Outcome::Status::Sorted;
        ResultsModel::Sort sort = listedSort(method, status, 1.0 + (i % 7) * 0.5, 1000 + 500 * uint64_t(i % 4));
        sort.sFile = sFile;
        model.addSort(sort);
    }
}
}

// Fifty sorts read at a glance: each bar named by its sort's number, in
// order, upright so that no number is cut; the charts as wide as their
// bars need (scrolling past the window rather than squeezing them); the
// time, the figures and the method in view beside a long file name; and a
// legend for the methods and for the shades of the stages.
TEST_F(ResultsWindowTest, FiftySortsReadAtAGlance)
{
    ResultsModel model;
    const QString sFile = "./a-file-with-a-rather-long-name-that-takes-room-in-the-table-random-150000000.bin";
    addFiftySorts(model, sFile);
    ResultsWindow results(&model);
    results.show();
    QApplication::processEvents();

    QStringList aNumber;
    for (int i = 1; i <= 50; ++i)
        aNumber.append(QString::number(i));
    for (QChart* chart : {results.timeChart(), results.movedChart()})
    {
        EXPECT_EQ(categories(chart), aNumber);
        const QList<QAbstractAxis*> aAxis = chart->axes(Qt::Horizontal);
        ASSERT_EQ(aAxis.size(), 1);
        EXPECT_EQ(aAxis.front()->labelsAngle(), -90);
        // A bar's room holds its number's height.
        const qreal step = chart->mapToPosition(QPointF(1, 0)).x() - chart->mapToPosition(QPointF(0, 0)).x();
        EXPECT_GE(step, QFontMetricsF(aAxis.front()->labelsFont()).height()) << "numbers overlap";
    }

    QTableView* table = results.findChild<QTableView*>("tableView_Results");
    const QRect viewport = table->viewport()->rect();
    for (int iColumn : {ResultsModel::METHOD_COLUMN, ResultsModel::STATUS_COLUMN, ResultsModel::SECONDS_COLUMN,
                        ResultsModel::RUNS_COLUMN, ResultsModel::MOVED_COLUMN})
        EXPECT_TRUE(viewport.contains(table->visualRect(model.index(0, iColumn)))) << iColumn;
    EXPECT_EQ(table->verticalHeader()->isVisible(), true);

    const QString sLegend = results.charts()->legendText();
    for (SortJob::Method method : SortJob::ALL_METHODS)
        EXPECT_TRUE(sLegend.contains(QString(SortJob::methodName(method)))) << SortJob::methodName(method);
    for (const char* sWord :
         {"geração das sequências iniciais", "cada passo ou fase seguinte", "fora das etapas", "não terminou"})
        EXPECT_TRUE(sLegend.contains(QString(sWord))) << sWord;
    EXPECT_EQ(results.charts()->title(), sFile + " · 1 000 chaves · memória 100 mb · buffer 8192");
}

// A saved chart has the one size whatever the window's, and its title
// says the file, keys, budget and buffer setting of the sorts it shows;
// settings that differ are each named.
TEST_F(ResultsWindowTest, SavedChartsHaveOneSizeAndTheirSettings)
{
    ResultsModel model;
    model.addSort(listedSort(SortJob::Method::Multiway, SortJob::Outcome::Status::Sorted, 2.0, 3000));
    ResultsModel::Sort other = listedSort(SortJob::Method::Quicksort, SortJob::Outcome::Status::Sorted, 1.0, 4000);
    other.uMemorySize = SortJob::MEMORY_500MB;
    model.addSort(other);
    ResultsWindow results(&model);
    results.resize(700, 420);
    results.show();
    QApplication::processEvents();

    ASSERT_TRUE(results.saveChart("chart.png"));
    const QImage image("chart.png");
    EXPECT_EQ(image.size(), QSize(ResultsWindow::SAVED_WIDTH, ResultsWindow::SAVED_HEIGHT));
    EXPECT_EQ(image.size(), QSize(1200, 800));
    // Drawn, not blank: the methods' colours are in it.
    bool isMultiwayDrawn = false;
    for (int y = 0; y < image.height() && !isMultiwayDrawn; y += 2)
        for (int x = 0; x < image.width() && !isMultiwayDrawn; x += 2)
            isMultiwayDrawn = image.pixelColor(x, y) == QColor(SortJob::methodColour(SortJob::Method::Multiway));
    EXPECT_TRUE(isMultiwayDrawn);

    ASSERT_TRUE(results.saveChart("chart.svg"));
    const std::string sSvg = slurp("chart.svg");
    EXPECT_NE(sSvg.find("viewBox=\"0 0 1200 800\""), std::string::npos);
    const std::string sTitle = "./UnsortedFile.bin · 1 000 chaves · memória 100 mb, 500 mb · buffer 8192";
    EXPECT_EQ(results.charts()->title().toStdString(), sTitle);
    EXPECT_NE(sSvg.find("./UnsortedFile.bin"), std::string::npos);
    for (const char* sWord : {"1 000 chaves", "100 mb, 500 mb", "buffer 8192"})
        EXPECT_NE(sSvg.find(sWord), std::string::npos) << sWord;

    // Fifty sorts saved: the same size.
    ResultsModel many;
    addFiftySorts(many, "./UnsortedFile.bin");
    ResultsWindow crowded(&many);
    crowded.show();
    QApplication::processEvents();
    ASSERT_TRUE(crowded.saveChart("many.png"));
    EXPECT_EQ(QImage("many.png").size(), QSize(1200, 800));
}

namespace
{
// n keys in strictly descending order.
std::vector<int16_t> reversedKeys(int n)
{
    std::vector<int16_t> aKey;
    for (int i = n; i > 0; --i)
        aKey.push_back(int16_t(i - 5000));
    return aKey;
}

// A sort run as the window runs it, at a budget of the test's, listed as
// the window lists it.
ResultsModel::Sort listedRun(SortJob::Method method, const std::string& sFile, uint32_t uKeys, uint32_t uMemory,
                             uint32_t uBuffer)
{
    ResultsModel::Sort sort;
    sort.sFile = QString::fromStdString(sFile);
    sort.method = method;
    sort.uKeyCount = uKeys;
    sort.uMemorySize = uMemory;
    sort.uBufferSize = uBuffer;
    sort.outcome = SortJob::run(method, sFile.c_str(), uKeys, uMemory, uBuffer);
    for (const SortProgress::StageTime& stage : sort.outcome.aStage)
        sort.seconds += stage.seconds;
    return sort;
}

QList<double> values(const QBarSet* set)
{
    QList<double> aValue;
    for (int i = 0; i < set->count(); ++i)
        aValue.append(set->at(i));
    return aValue;
}

QAbstractBarSeries* barSeries(QChart* chart)
{
    for (QAbstractSeries* series : chart->series())
        if (QAbstractBarSeries* bars = qobject_cast<QAbstractBarSeries*>(series))
            return bars;
    return nullptr;
}
}

// The polyphase of 13 runs of H = 16 reversed keys (see the runs table's
// test at the terminal): the runs on each file phase by phase, as the
// textbook tabulates its distribution, with the plan's dummies in the
// table, and the expected figures beside the measured ones.
TEST_F(ResultsWindowTest, ThePolyphasesDistributionPhaseByPhase)
{
    writeFile("keys.bin", reversedKeys(208));
    ResultsModel model;
    model.addSort(listedRun(SortJob::Method::Polyphase, "keys.bin", 208, 66, 2));
    ASSERT_EQ(model.sortAt(0).outcome.status, SortJob::Outcome::Status::Sorted);
    ResultsWindow results(&model);
    results.show();
    QApplication::processEvents();
    RunsView* runs = results.runsView();
    EXPECT_TRUE(runs->titleText().startsWith("1 · polyphase: sequências nos arquivos de trabalho"));
    EXPECT_EQ(categories(runs->chart()),
              (QStringList{"iniciais", "fase 1", "fase 2", "fase 3", "fase 4", "fase 5", "fase 6"}));
    QAbstractBarSeries* bars = barSeries(runs->chart());
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 3);
    const struct
    {
        const char* sFile;
        QList<double> aRuns;
    } FILES[] = {{"tmpfile0.bin", {7, 1, 0, 2, 0, 1, 0}},
                 {"tmpfile1.bin", {6, 0, 1, 0, 2, 1, 0}},
                 {"tmpfile2.bin", {0, 6, 5, 3, 1, 0, 1}}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(bars->barSets()[i]->label(), FILES[i].sFile);
        EXPECT_EQ(values(bars->barSets()[i]), FILES[i].aRuns) << FILES[i].sFile;
    }
    // The table's first row: 7 runs and a dummy, 6, and a dummy alone.
    const QString sTable = runs->tableText();
    EXPECT_TRUE(sTable.contains("<b>7</b> + 1 fict.")) << sTable.toStdString();
    EXPECT_TRUE(sTable.contains("<b>0</b> + 1 fict."));
    EXPECT_TRUE(sTable.contains("fase 6"));
    const QString sExpected = runs->expectedText();
    EXPECT_TRUE(
        sExpected.startsWith("Previsto: H = 16 lugares no heap · sequências ≈ N/2H = 7 com chaves aleatórias "
                             "(4 + 3, 0 fictícias) · 4 fases pelo plano · movidas/N 4.00"))
        << sExpected.toStdString();
    EXPECT_TRUE(sExpected.contains("\nMedido: "));
    EXPECT_TRUE(sExpected.contains("\nNota: sequências de cerca de H chaves, não 2H: a entrada está em ordem inversa."))
        << sExpected.toStdString();
}

// Replacement selection on 100 reversed keys with H = 16: its initial
// runs' lengths on each file against H and 2H.
TEST_F(ResultsWindowTest, TheReplacementsRunLengthsAgainstTwiceTheHeap)
{
    writeFile("keys.bin", reversedKeys(100));
    ResultsModel model;
    model.addSort(listedRun(SortJob::Method::ReplacementSelection, "keys.bin", 100, 80, 8));
    ResultsWindow results(&model);
    results.show();
    QApplication::processEvents();
    RunsView* runs = results.runsView();
    QChart* chart = runs->chart();
    EXPECT_EQ(categories(chart), (QStringList{"tmpfile0.bin (3)", "tmpfile1.bin (2)", "tmpfile2.bin (2)"}));
    QAbstractBarSeries* bars = barSeries(chart);
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 3);
    EXPECT_EQ(values(bars->barSets()[0]), (QList<double>{4, 16, 16}));   // fewest
    EXPECT_EQ(values(bars->barSets()[1]), (QList<double>{12, 16, 16}));  // average
    EXPECT_EQ(values(bars->barSets()[2]), (QList<double>{16, 16, 16}));  // most
    QStringList aLevel;
    for (QAbstractSeries* series : chart->series())
        if (QLineSeries* line = qobject_cast<QLineSeries*>(series))
            aLevel.append(line->name() + " at " + QString::number(line->at(0).y()));
    EXPECT_EQ(aLevel, (QStringList{"2H = 32 (chaves aleatórias) at 32", "H = 16 (entrada invertida) at 16"}));
    EXPECT_TRUE(chart->title().contains("H = 16"));
    // Every stage is in the table.
    for (const char* sStage : {"sequências iniciais", "passo 1", "passo 2"})
        EXPECT_TRUE(runs->tableText().contains(sStage)) << sStage;
}

// The quicksort's steps by depth add up to its steps, with its area's
// capacity; a selected sort is the one shown, the newest while none is.
TEST_F(ResultsWindowTest, TheQuicksortsStepsByDepth)
{
    writeFile("keys.bin", KeyFile::makeKeys(20000, KeyFile::Distribution::Random, 3));
    ResultsModel model;
    writeFile("other.bin", reversedKeys(100));
    model.addSort(listedRun(SortJob::Method::Multiway, "other.bin", 100, 20, 1));
    model.addSort(listedRun(SortJob::Method::Quicksort, "keys.bin", 20000, 4000, 8));
    ResultsWindow results(&model);
    results.show();
    QApplication::processEvents();
    RunsView* runs = results.runsView();
    EXPECT_TRUE(runs->titleText().startsWith("2 · quicksort: passos de partição por profundidade"));
    QAbstractBarSeries* bars = barSeries(runs->chart());
    ASSERT_NE(bars, nullptr);
    const RunLedger::Ledger& ledger = model.sortAt(1).outcome.runs;
    ASSERT_FALSE(ledger.aDepth.empty());
    double steps = 0.0;
    for (double value : values(bars->barSets()[0]))
        steps += value;
    EXPECT_EQ(uint64_t(steps), model.sortAt(1).outcome.figures.uPasses);
    EXPECT_EQ(categories(runs->chart()).size(), int(ledger.aDepth.size()));
    EXPECT_TRUE(runs->chart()->title().contains(groupedNumber(ledger.uCapacity)));
    EXPECT_TRUE(runs->expectedText().startsWith("Previsto: área M = " + groupedNumber(ledger.uCapacity)));

    QTableView* table = results.findChild<QTableView*>("tableView_Results");
    table->selectionModel()->select(model.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QApplication::processEvents();
    EXPECT_TRUE(runs->titleText().startsWith("1 · multiway: sequências nos arquivos de trabalho"));
    EXPECT_EQ(categories(runs->chart()), (QStringList{"iniciais", "passo 1", "passo 2", "passo 3"}));
    EXPECT_TRUE(runs->tableText().contains("sequências iniciais"));
}

// With SORTBENCH_SCREENSHOT_DIR set, what a person sees, grabbed there:
// Resultados with fifty sorts, the runs view of a sort by each method, and
// the key-file dialog.
TEST_F(ResultsWindowTest, Screenshots)
{
    const char* sFolder = std::getenv("SORTBENCH_SCREENSHOT_DIR");
    if (sFolder == nullptr)
        GTEST_SKIP() << "SORTBENCH_SCREENSHOT_DIR is not set";
    const QString sPath = QString::fromLocal8Bit(sFolder) + "/";
    {
        ResultsModel model;
        addFiftySorts(model, "./random-150000000.bin");
        ResultsWindow results(&model);
        results.show();
        QApplication::processEvents();
        ASSERT_TRUE(results.grab().save(sPath + "results-50.png"));
        ASSERT_TRUE(results.saveChart(sPath + "results-50-saved.png"));
    }
    writeFile("random.bin", KeyFile::makeKeys(200000, KeyFile::Distribution::Random, 1));
    ResultsModel model;
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        writeFile("copy.bin", readFile("random.bin"));
        model.addSort(listedRun(method, "copy.bin", 200000, 40000, 64));
    }
    ResultsWindow results(&model);
    results.show();
    QApplication::processEvents();
    QTableView* table = results.findChild<QTableView*>("tableView_Results");
    results.findChild<QTabWidget*>("tabWidget_Results")->setCurrentIndex(1);
    for (int i = 0; i < model.rowCount(); ++i)
    {
        table->selectionModel()->select(model.index(i, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::qWait(200);
        ASSERT_TRUE(results.grab().save(sPath + "runs-" + SortJob::methodName(model.sortAt(i).method) + ".png"));
    }
    KeyFileDialog dialog(window.get());
    dialog.show();
    QApplication::processEvents();
    ASSERT_TRUE(dialog.grab().save(sPath + "keyfile-dialog.png"));
    find<QTabWidget>("tabWidget")->setCurrentIndex(2);
    QApplication::processEvents();
    ASSERT_TRUE(window->grab().save(sPath + "main-quicksort.png"));
}
