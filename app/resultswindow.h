#ifndef SORTBENCH_RESULTSWINDOW_H
#define SORTBENCH_RESULTSWINDOW_H

#include <QList>
#include <QWidget>

class QChart;
class QTabWidget;
class QTableView;
class ResultsCharts;
class ResultsModel;
class RunsView;

// The session's sorts in a table, oldest first and numbered, beside two
// pages: the charts of the selected ones (all of them while none is
// selected), which name each sort by its number (ResultsCharts), and the
// runs on the work files of the one selected, or of the newest while none
// is (RunsView). Many sorts scroll the charts sideways rather than squeeze
// their bars.
// Not modal: the main window's form stays as it was. Saving the table as
// CSV or the charts as PNG or SVG is the user's choice; nothing else is
// written.
class ResultsWindow : public QWidget
{
    Q_OBJECT

public:
    ResultsWindow(ResultsModel* model, QWidget* parent = nullptr);

    // The size of a saved chart, whatever the window's.
    static const int SAVED_WIDTH = 1200;
    static const int SAVED_HEIGHT = 800;

    // The rows the chart shows, oldest first.
    QList<int> chartedRows() const;
    // The stacked time panel and the moved/N panel.
    QChart* timeChart() const;
    QChart* movedChart() const;
    ResultsCharts* charts() const;
    RunsView* runsView() const;

    // What the buttons save, without a dialog; false when it cannot be
    // written. The chart is SVG for a name ending .svg, else PNG, and
    // SAVED_WIDTH × SAVED_HEIGHT with its title (the file, keys, budget and
    // buffer setting of the sorts shown).
    bool saveCsv(const QString& sPath);
    bool saveChart(const QString& sPath);

private slots:
    void redraw();
    void chooseCsvPath();
    void chooseChartPath();

private:
    void buildLayout();

    ResultsModel* model;
    QTableView* table;
    QTabWidget* pages;
    ResultsCharts* chartPanel;
    RunsView* runs;
};

#endif
