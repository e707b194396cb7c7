#ifndef SORTBENCH_RESULTSWINDOW_H
#define SORTBENCH_RESULTSWINDOW_H

#include <QList>
#include <QWidget>

class QChart;
class QChartView;
class QTableView;
class ResultsModel;

// The session's sorts beside a chart of the selected ones (all of them
// while none is selected): one bar per sort stacked by stage, and a second
// panel with moved/N, each method in its colour (SortJob::methodColour).
// Not modal: the main window's form stays as it was. Saving the table as
// CSV or the chart as PNG or SVG is the user's choice; nothing else is
// written.
class ResultsWindow : public QWidget
{
    Q_OBJECT

public:
    ResultsWindow(ResultsModel* model, QWidget* parent = nullptr);

    // The rows the chart shows, newest first.
    QList<int> chartedRows() const;
    // The stacked time panel and the moved/N panel.
    QChart* timeChart() const;
    QChart* movedChart() const;

    // What the buttons save, without a dialog; false when it cannot be
    // written (the chart is SVG for a name ending .svg, else PNG).
    bool saveCsv(const QString& sPath);
    bool saveChart(const QString& sPath);

private slots:
    void redrawCharts();
    void chooseCsvPath();
    void chooseChartPath();

private:
    void buildLayout();

    ResultsModel* model;
    QTableView* table;
    QChartView* timeView;
    QChartView* movedView;
};

#endif
