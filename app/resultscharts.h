#ifndef SORTBENCH_RESULTSCHARTS_H
#define SORTBENCH_RESULTSCHARTS_H

#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

#include "jobs/sortjob.h"

class QAbstractBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QGraphicsRectItem;
class QLabel;
class QScrollArea;
class ResultsModel;

// The charts of some of the session's sorts, oldest on the left, one bar
// per sort named by its number in the table: its time stacked by stage,
// and below it moved/N, each method in its colour (SortJob::methodColour).
// A title says the file, keys, budget and buffer setting of the sorts
// shown; a legend under the charts names the methods and the shades of the
// stages. A sort that was interrupted or failed has no figure to compare:
// both panels draw it as hatching up their whole height with how it ended
// written across ("interrompido", "falhou"), and its time and moved/N set
// neither panel's scale. The window shows one, whose panels scroll sideways
// rather than give a bar less room than it needs; a saved chart is drawn by
// another, at a fixed size.
class ResultsCharts : public QWidget
{
    Q_OBJECT

public:
    explicit ResultsCharts(QWidget* parent = nullptr);

    void draw(const ResultsModel& model, const QList<int>& aRow);
    // The room each sort's bar keeps at least, in pixels; 0 for none.
    void setRoomPerSort(int iPixels);

    QChart* timeChart() const;
    QChart* movedChart() const;
    QString title() const;
    QString legendText() const;

    // The title of the sorts aRow: each setting once when they share it,
    // else its values (a few) or how many differ.
    static QString titleFor(const ResultsModel& model, const QList<int>& aRow);
    // What a stacked block of a sort's time is, for its tool tip:
    // "geração das sequências iniciais", "passo 2 de intercalação", "fase
    // 3", "passos 4–7 de partição".
    static QString stageGroupText(const SortJob::StageGroup& group);

public slots:
    void placeEndings();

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

    void drawTime(const ResultsModel& model, const QList<int>& aRow, const QStringList& aCategory);
    void drawMoved(const ResultsModel& model, const QList<int>& aRow, const QStringList& aCategory);
    void addEnding(QChart* chart, QAbstractBarSeries* series, double x, double halfWidth, const QString& sText);
    void clearEndings();
    void showValue(bool isHovered, int iCategory, QBarSet* set);

    QLabel* titleLabel;
    QScrollArea* panels;
    QWidget* panelsWidget;
    QChartView* timeView;
    QChartView* movedView;
    QLabel* legendLabel;
    QVector<Ending> aEnding;
    int iRoomPerSort;
    int iSortsShown;
};

#endif
