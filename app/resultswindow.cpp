#include "app/resultswindow.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QFont>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QPen>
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
    return QString::number(model.rowCount() - iRow) + " · " + SortJob::methodName(model.sortAt(iRow).method);
}

QChart* newChart(const QString& sTitle)
{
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

// The value axis runs from 0 to the tallest finished bar, rounded up; with
// no finished bar, to 1. Returns the top.
double addAxes(QChart* chart, QAbstractBarSeries* series, const QStringList& aCategory, const QString& sUnit,
               double tallest)
{
    QBarCategoryAxis* categories = new QBarCategoryAxis();
    categories->append(aCategory);
    chart->addAxis(categories, Qt::AlignBottom);
    series->attachAxis(categories);
    QValueAxis* values = new QValueAxis();
    values->setTitleText(sUnit);
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
    if (tallest > 0.0)
    {
        values->setRange(0.0, tallest);
        values->applyNiceNumbers();
    }
    else
        values->setRange(0.0, 1.0);
    return values->max();
}

bool isFinished(const ResultsModel::Sort& sort)
{
    return sort.outcome.status == SortJob::Outcome::Status::Sorted;
}

// A sort that did not finish: hatching in its method's colour, which
// carries no height of its own (the caller gives it the panel's).
QBarSet* newHatchedSet(const QString& sName, const QColor& colour)
{
    QBarSet* set = new QBarSet(sName);
    set->setBrush(QBrush(colour, Qt::BDiagPattern));
    set->setBorderColor(colour);
    return set;
}

// Gives every hatched bar the panel's whole height.
void raiseToTop(const QList<QPair<QBarSet*, int>>& aHatched, double top)
{
    for (const auto& hatched : aHatched)
        hatched.first->replace(hatched.second, top);
}
}

ResultsWindow::ResultsWindow(ResultsModel* resultsModel, QWidget* parent)
    : QWidget(parent, Qt::Window), model(resultsModel), table(new QTableView(this)),
      timeView(new QChartView(newChart("Tempo por etapa"), this)),
      movedView(new QChartView(newChart("Chaves movidas por chave (movidas/N)"), this))
{
    setWindowTitle("Resultados");
    setObjectName("ResultsWindow");
    buildLayout();
    table->setModel(model);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ResultsWindow::redrawCharts);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ResultsWindow::redrawCharts);
    for (QChartView* view : {timeView, movedView})
        connect(view->chart(), &QChart::plotAreaChanged, this, &ResultsWindow::placeEndings);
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
// has one bar set per sort, in the method's colour. A sort that did not
// finish is one hatched set in each panel instead, named with how it ended.
void ResultsWindow::redrawCharts()
{
    clearEndings();
    const QList<int> aRow = chartedRows();
    QStringList aCategory;
    for (int iRow : aRow)
        aCategory.append(sortLabel(*model, iRow));

    QChart* time = timeChart();
    clearChart(time);
    QStackedBarSeries* stages = new QStackedBarSeries();
    QList<QPair<QBarSet*, int>> aHatched;
    double tallest = 0.0;
    for (int i = 0; i < aRow.size(); ++i)
    {
        const ResultsModel::Sort& sort = model->sortAt(aRow[i]);
        const QColor colour(SortJob::methodColour(sort.method));
        const QString sLabel = sortLabel(*model, aRow[i]);
        if (!isFinished(sort))
        {
            QBarSet* set = newHatchedSet(sLabel + " · " + ResultsModel::statusText(sort.outcome.status), colour);
            for (int j = 0; j < aRow.size(); ++j)
                set->append(0.0);
            stages->append(set);
            aHatched.append({set, i});
            continue;
        }
        std::vector<double> aSeconds;
        for (const SortJob::StageGroup& group : SortJob::groupStages(sort.outcome.aStage))
            aSeconds.push_back(group.seconds);
        aSeconds.push_back(SortJob::otherSeconds(sort.seconds, sort.outcome.aStage));
        double total = 0.0;
        for (size_t iStage = 0; iStage < aSeconds.size(); ++iStage)
        {
            const bool isOther = iStage + 1 == aSeconds.size();
            QBarSet* set = new QBarSet(sLabel + (isOther ? " · outros" : " · etapa"));
            for (int j = 0; j < aRow.size(); ++j)
                set->append(j == i ? aSeconds[iStage] : 0.0);
            set->setColor(isOther ? colour.lighter(170) : iStage % 2 == 0 ? colour : colour.lighter(130));
            set->setBorderColor(Qt::white);
            stages->append(set);
            total += aSeconds[iStage];
        }
        tallest = std::max(tallest, total);
    }
    time->addSeries(stages);
    const double timeTop = addAxes(time, stages, aCategory, "segundos", tallest);
    raiseToTop(aHatched, timeTop);
    // The stacked bars stand one to a category, as wide as the series says.
    for (const auto& hatched : aHatched)
        addEnding(time, stages, hatched.second, stages->barWidth() / 2,
                  ResultsModel::statusText(model->sortAt(aRow[hatched.second]).outcome.status));
    // A legend of every stage would be longer than the chart.
    time->legend()->hide();

    QChart* moved = movedChart();
    clearChart(moved);
    QBarSeries* bars = new QBarSeries();
    aHatched.clear();
    tallest = 0.0;
    for (int iRow : aRow)
    {
        const ResultsModel::Sort& sort = model->sortAt(iRow);
        const QColor colour(SortJob::methodColour(sort.method));
        if (!isFinished(sort))
        {
            QBarSet* set =
                newHatchedSet(sortLabel(*model, iRow) + " · " + ResultsModel::statusText(sort.outcome.status), colour);
            set->append(0.0);
            aHatched.append({set, bars->count()});
            bars->append(set);
            continue;
        }
        QBarSet* set = new QBarSet(sortLabel(*model, iRow));
        const double movedPerKey = SortJob::movedPerKey(sort.outcome.figures, sort.uKeyCount);
        set->append(movedPerKey);
        set->setColor(colour);
        bars->append(set);
        tallest = std::max(tallest, movedPerKey);
    }
    moved->addSeries(bars);
    const double movedTop = addAxes(moved, bars, QStringList() << "", "movidas/N", tallest);
    // The sets share the one category side by side, each a slice of the
    // series' width; a hatched set's index stands in its pair's place.
    const double setWidth = bars->count() > 0 ? bars->barWidth() / bars->count() : 0.0;
    for (const auto& hatched : aHatched)
    {
        QBarSet* set = hatched.first;
        set->replace(0, movedTop);
        const int iSet = hatched.second;
        addEnding(moved, bars, -bars->barWidth() / 2 + (iSet + 0.5) * setWidth, setWidth / 2,
                  set->label().section(" · ", -1));
    }
    placeEndings();
}

void ResultsWindow::addEnding(QChart* chart, QAbstractBarSeries* series, double x, double halfWidth,
                              const QString& sText)
{
    QGraphicsRectItem* box = new QGraphicsRectItem(chart);
    box->setBrush(Qt::white);
    box->setPen(Qt::NoPen);
    // Above the bars and the grid.
    box->setZValue(1000.0);
    QGraphicsSimpleTextItem* text = new QGraphicsSimpleTextItem(sText, box);
    QFont font = text->font();
    font.setBold(true);
    text->setFont(font);
    const qreal PADDING = 2.0;
    text->setPos(PADDING, PADDING);
    box->setRect(QRectF(QPointF(0, 0), text->boundingRect().size() + QSizeF(2 * PADDING, 2 * PADDING)));
    aEnding.append({chart, series, x, halfWidth, box});
}

void ResultsWindow::clearEndings()
{
    for (const Ending& ending : aEnding)
        delete ending.box;
    aEnding.clear();
}

// Each word in the middle of its hatching, turned upright where the bar is
// narrower than the word.
void ResultsWindow::placeEndings()
{
    for (const Ending& ending : aEnding)
    {
        const QList<QAbstractAxis*> aAxis = ending.chart->axes(Qt::Vertical, ending.series);
        const QValueAxis* values = aAxis.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(aAxis.front());
        const double middle = values != nullptr ? (values->min() + values->max()) / 2 : 0.5;
        const auto position = [&](double x) { return ending.chart->mapToPosition(QPointF(x, middle), ending.series); };
        const QPointF centre = position(ending.x);
        const qreal barWidth = position(ending.x + ending.halfWidth).x() - position(ending.x - ending.halfWidth).x();
        const QRectF box = ending.box->rect();
        const bool isUpright = box.width() > barWidth;
        ending.box->setRotation(isUpright ? -90.0 : 0.0);
        // Turned a quarter back, the box's width runs upwards from its origin.
        ending.box->setPos(isUpright ? QPointF(centre.x() - box.height() / 2, centre.y() + box.width() / 2)
                                     : QPointF(centre.x() - box.width() / 2, centre.y() - box.height() / 2));
    }
}

bool ResultsWindow::saveCsv(const QString& sPath)
{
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
        QPainter painter(&generator);
        paint(painter);
    }
    else
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paint(painter);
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
