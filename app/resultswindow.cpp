/*
 * Shows the session's sorts in a table next to two charts and saves either to disk. A change of
 * selection or a new row in the model leads to redrawCharts, which asks chartedRows for the rows
 * and rebuilds both charts from nothing. The save buttons open a file dialog, whose path goes to
 * saveCsv, which writes the model's rows whatever is selected, or to saveChart, which paints the
 * two views as they stand. The window reads the model through a plain pointer and neither changes
 * nor deletes it.
 */
#include "app/resultswindow.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QSvgGenerator>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "app/resultsmodel.h"

namespace
{
// "3 · multiway": the sort's number in the session (the oldest is 1).
QString sortLabel(const ResultsModel& model, int iRow)
{
    // Counting from the end keeps a sort's number as newer ones arrive: with 5 sorts the oldest is
    // row 4 and gets 5 - 4 = 1, with 6 it is row 5 and still gets 1. The number also keeps the
    // labels distinct, which matters because a category axis drops repeated categories.
    return QString::number(model.rowCount() - iRow) + " · " + SortJob::methodName(model.sortAt(iRow).method);
}

QChart* newChart(const QString& sTitle)
{
    // Has no parent here; the QChartView that receives it takes ownership.
    QChart* chart = new QChart();
    chart->setTitle(sTitle);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignRight);
    return chart;
}

// A category axis under the bars and a value axis from 0 with its unit.
// Empties a chart for new series; a removed axis is the caller's to delete.
void clearChart(QChart* chart)
{
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes())
    {
        chart->removeAxis(axis);
        delete axis;
    }
}

// The series has to be in the chart before this call, and each axis is added to the chart before
// the series is attached to it, since Qt Charts attaches only axes the chart holds. The chart then
// owns the axes until clearChart takes them out.
void addAxes(QChart* chart, QAbstractBarSeries* series, const QStringList& aCategory, const QString& sUnit)
{
    QBarCategoryAxis* categories = new QBarCategoryAxis();
    categories->append(aCategory);
    chart->addAxis(categories, Qt::AlignBottom);
    series->attachAxis(categories);
    QValueAxis* values = new QValueAxis();
    values->setTitleText(sUnit);
    values->setMin(0.0);
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
    // An empty chart has no range to round.
    if (series->count() > 0)
        values->applyNiceNumbers();
    else
        values->setRange(0.0, 1.0);
}
}

// Qt::Window makes this a window of its own even under a parent. The table and the views exist
// before buildLayout, which places them.
ResultsWindow::ResultsWindow(ResultsModel* resultsModel, QWidget* parent)
    : QWidget(parent, Qt::Window), model(resultsModel), table(new QTableView(this)),
      timeView(new QChartView(newChart("Tempo por etapa"), this)),
      movedView(new QChartView(newChart("Chaves movidas por chave (movidas/N)"), this))
{
    setWindowTitle("Resultados");
    setObjectName("ResultsWindow");
    buildLayout();
    table->setModel(model);
    // The selection model comes with setModel, and another setModel would replace it, so the
    // connection has to follow that call.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ResultsWindow::redrawCharts);
    // With nothing selected, every sort is charted, so a new row calls for a redraw though the
    // selection has not changed.
    connect(model, &QAbstractItemModel::rowsInserted, this, &ResultsWindow::redrawCharts);
    redrawCharts();
}

void ResultsWindow::buildLayout()
{
    table->setObjectName("tableView_Results");
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->hide();
    timeView->setObjectName("chartView_Time");
    movedView->setObjectName("chartView_Moved");
    for (QChartView* view : {timeView, movedView})
    {
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumSize(360, 260);
    }
    QPushButton* saveCsvButton = new QPushButton("Salvar tabela (CSV)…", this);
    saveCsvButton->setObjectName("pushButton_SaveCsv");
    connect(saveCsvButton, &QPushButton::clicked, this, &ResultsWindow::chooseCsvPath);
    QPushButton* saveChartButton = new QPushButton("Salvar gráfico (PNG ou SVG)…", this);
    saveChartButton->setObjectName("pushButton_SaveChart");
    connect(saveChartButton, &QPushButton::clicked, this, &ResultsWindow::chooseChartPath);

    QWidget* charts = new QWidget(this);
    QVBoxLayout* chartLayout = new QVBoxLayout(charts);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addWidget(timeView, 3);
    chartLayout->addWidget(movedView, 2);
    QSplitter* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(table);
    splitter->addWidget(charts);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    QHBoxLayout* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(saveCsvButton);
    buttons->addWidget(saveChartButton);
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(1200, 640);
}

QList<int> ResultsWindow::chartedRows() const
{
    QList<int> aRow;
    for (const QModelIndex& index : table->selectionModel()->selectedRows())
        aRow.append(index.row());
    if (aRow.isEmpty())
    {
        for (int iRow = 0; iRow < model->rowCount(); ++iRow)
            aRow.append(iRow);
    }
    // selectedRows() promises no order; ascending row numbers put the newest sort first in both
    // charts.
    std::sort(aRow.begin(), aRow.end());
    return aRow;
}

QChart* ResultsWindow::timeChart() const
{
    return timeView->chart();
}

QChart* ResultsWindow::movedChart() const
{
    return movedView->chart();
}

// The time panel stacks each sort's stages (a quicksort's steps grouped as
// in sortbench-cli sort --stages) and what lies outside them, in shades of
// the method's colour that alternate from stage to stage; the moved/N panel
// has one bar set per sort, in the method's colour.
void ResultsWindow::redrawCharts()
{
    const QList<int> aRow = chartedRows();
    QStringList aCategory;
    for (int iRow : aRow)
        aCategory.append(sortLabel(*model, iRow));

    QChart* time = timeChart();
    clearChart(time);
    QStackedBarSeries* stages = new QStackedBarSeries();
    // A stacked series piles its sets up within each category, so each stage becomes a set with
    // one value per sort: its seconds in its own sort's column, 0 in the others. Two sorts of two
    // stage groups each give 6 sets of 2 values, the remainders included: [s, 0] for the first
    // sort's sets and [0, s] for the second's.
    for (int i = 0; i < aRow.size(); ++i)
    {
        const ResultsModel::Sort& sort = model->sortAt(aRow[i]);
        const QColor colour(SortJob::methodColour(sort.method));
        std::vector<double> aSeconds;
        for (const SortJob::StageGroup& group : SortJob::groupStages(sort.outcome.aStage))
            aSeconds.push_back(group.seconds);
        // Has to be appended last, as the loop below knows the remainder by its position; when
        // there are no stage groups it is the sort's one set.
        aSeconds.push_back(SortJob::otherSeconds(sort.seconds, sort.outcome.aStage));
        for (size_t iStage = 0; iStage < aSeconds.size(); ++iStage)
        {
            const bool isOther = iStage + 1 == aSeconds.size();
            QBarSet* set = new QBarSet(sortLabel(*model, aRow[i]) + (isOther ? " · outros" : " · etapa"));
            for (int j = 0; j < aRow.size(); ++j)
                set->append(j == i ? aSeconds[iStage] : 0.0);
            // Three stages come out as the plain colour, lighter(130) and the plain colour again,
            // and the remainder as lighter(170).
            set->setColor(isOther ? colour.lighter(170) : iStage % 2 == 0 ? colour : colour.lighter(130));
            set->setBorderColor(Qt::white);
            stages->append(set);
        }
    }
    time->addSeries(stages);
    addAxes(time, stages, aCategory, "segundos");
    // A legend of every stage would be longer than the chart.
    time->legend()->hide();

    QChart* moved = movedChart();
    clearChart(moved);
    QBarSeries* bars = new QBarSeries();
    // Here the sorts share one category and each is a set with a single value, so the bars stand
    // side by side and the legend names them.
    for (int iRow : aRow)
    {
        const ResultsModel::Sort& sort = model->sortAt(iRow);
        QBarSet* set = new QBarSet(sortLabel(*model, iRow));
        set->append(SortJob::movedPerKey(sort.outcome.figures, sort.uKeyCount));
        set->setColor(QColor(SortJob::methodColour(sort.method)));
        bars->append(set);
    }
    moved->addSeries(bars);
    addAxes(moved, bars, QStringList() << "", "movidas/N");
}

bool ResultsWindow::saveCsv(const QString& sPath)
{
    // QSaveFile writes to a temporary file that commit() renames to sPath, so a failed save leaves
    // an earlier file as it was. A write error is remembered and makes commit() return false.
    QSaveFile file(sPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(model->csv());
    return file.commit();
}

bool ResultsWindow::saveChart(const QString& sPath)
{
    // Both panels, one above the other, as the window shows them.
    const QSize size(std::max(timeView->width(), movedView->width()), timeView->height() + movedView->height());
    QSaveFile file(sPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // With views of 500 x 300 and 500 x 200, the picture is 500 x 500 and the lower chart starts
    // at y = 300.
    const auto paint = [this](QPainter& painter) {
        timeView->render(&painter, QRectF(0, 0, timeView->width(), timeView->height()));
        movedView->render(&painter, QRectF(0, timeView->height(), movedView->width(), movedView->height()));
    };
    if (sPath.endsWith(".svg", Qt::CaseInsensitive))
    {
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle("Resultados");
        // Declared after the generator, the painter is destroyed before it, and both are gone at
        // the end of this block, so the SVG is finished before commit().
        QPainter painter(&generator);
        paint(painter);
    }
    else
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paint(painter);
        // Painting has to end before the image is encoded.
        painter.end();
        if (!image.save(&file, "PNG"))
        {
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}

void ResultsWindow::chooseCsvPath()
{
    const QString sPath = QFileDialog::getSaveFileName(this, "Salvar tabela", "resultados.csv", "CSV (*.csv)");
    // An empty path means that the dialog was cancelled, which is not an error and shows no
    // message.
    if (!sPath.isEmpty() && !saveCsv(sPath))
        QMessageBox::critical(this, "Resultados", "A tabela não pôde ser gravada em " + sPath + ".");
}

void ResultsWindow::chooseChartPath()
{
    const QString sPath =
        QFileDialog::getSaveFileName(this, "Salvar gráfico", "resultados.png", "PNG (*.png);;SVG (*.svg)");
    if (!sPath.isEmpty() && !saveChart(sPath))
        QMessageBox::critical(this, "Resultados", "O gráfico não pôde ser gravado em " + sPath + ".");
}
