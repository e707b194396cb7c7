#ifndef SORTBENCH_RESULTSWINDOW_H
#define SORTBENCH_RESULTSWINDOW_H

#include <QList>
#include <QVector>
#include <QWidget>

class QAbstractBarSeries;
class QChart;
class QChartView;
class QGraphicsRectItem;
class QTableView;
class ResultsModel;

// The session's sorts beside a chart of the selected ones (all of them
// while none is selected): one bar per sort stacked by stage, and a second
// panel with moved/N, each method in its colour (SortJob::methodColour).
// A sort that was interrupted or failed has no figure to compare: both
// panels draw it as hatching up their whole height with how it ended
// written across ("interrompido", "falhou"), and its time and moved/N set
// neither panel's scale.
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
    void placeEndings();
    void chooseCsvPath();
    void chooseChartPath();

private:
    // The word across the hatching of a sort that did not finish, on a
    // white box of its own so that no hatching runs through it.
    struct Ending
    {
        QChart* chart;
        QAbstractBarSeries* series;
        double x;          // the bar's centre, in category units
        double halfWidth;  // half the bar's width, in category units
        QGraphicsRectItem* box;
    };

    void buildLayout();
    void addEnding(QChart* chart, QAbstractBarSeries* series, double x, double halfWidth, const QString& sText);
    void clearEndings();

    ResultsModel* model;
    QTableView* table;
    QChartView* timeView;
    QChartView* movedView;
    QVector<Ending> aEnding;
};

#endif
