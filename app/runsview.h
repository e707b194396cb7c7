#ifndef SORTBENCH_RUNSVIEW_H
#define SORTBENCH_RUNSVIEW_H

#include <QString>
#include <QWidget>

#include "app/resultsmodel.h"

class QChart;
class QChartView;
class QLabel;

// The runs on the work files of one sort, stage by stage, as a textbook
// draws them (from the sort's RunLedger::Ledger): for the polyphase, the
// runs on each file after each phase, with the dummies the plan adds, as
// its distribution is tabulated; for replacement selection, the lengths of
// its initial runs on each file against 2H, with H; for the multiway, the
// runs on each file after each stage; for the quicksort, its partition
// steps and the keys they partitioned by depth, with the area's capacity.
// A table under the chart holds the same figures (fewest, average and most
// keys per run), and a line the textbook's figures for the sort's settings
// beside what it measured.
class RunsView : public QWidget
{
    Q_OBJECT

public:
    explicit RunsView(QWidget* parent = nullptr);

    // The sort in row iRow, or none (nullptr).
    void showSort(const ResultsModel::Sort* sort, int iRow);

    QChart* chart() const;
    QString titleText() const;
    QString tableText() const;
    QString expectedText() const;

private:
    void drawMerge(const ResultsModel::Sort& sort);
    void drawRunLengths(const ResultsModel::Sort& sort);
    void drawDepths(const ResultsModel::Sort& sort);
    void clearChart();

    QLabel* titleLabel;
    QChartView* view;
    QLabel* tableLabel;
    QLabel* expectedLabel;
};

#endif
