#include "app/resultscharts.h"

#include <algorithm>

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QFont>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include "app/resultsmodel.h"
#include "app/resulttext.h"

namespace
{
// A sort's later stages, and what its time holds beyond its stages, in
// lighter shades of its method's colour.
const int LATER_STAGES_LIGHTER = 140;
const int OTHER_LIGHTER = 185;
// A sample of the shades in the legend, in no method's colour.
const char* const SHADE_SAMPLE = "#5a5a5a";
// More sorts than this turn the numbers under the bars upright.
const int UPRIGHT_LABELS_FROM = 21;

// The sort's number in the session, as the table's rows are numbered.
QString sortNumber(int iRow)
{
    return QString::number(iRow + 1);
}

QString sortLabel(const ResultsModel& model, int iRow)
{
    return sortNumber(iRow) + " · " + SortJob::methodName(model.sortAt(iRow).method);
}

QChart* newChart(const QString& sTitle)
{
    QChart* chart = new QChart();
    chart->setTitle(sTitle);
    chart->setAnimationOptions(QChart::NoAnimation);
    // The legend is the label under both panels.
    chart->legend()->hide();
    chart->setMargins(QMargins(10, 4, 10, 4));
    return chart;
}

// Empties a chart for new series: Qt deletes the series it removes but hands
// a removed axis back, so the axes are deleted here.
void clearChart(QChart* chart)
{
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes())
    {
        chart->removeAxis(axis);
        delete axis;
    }
}

// A category axis under the bars and a value axis from 0 to the tallest
// finished bar, rounded up (with no finished bar, to 1), with its unit.
// The chart owns both until clearChart deletes them. Returns the top.
double addAxes(QChart* chart, QAbstractBarSeries* series, const QStringList& aCategory, const QString& sUnit,
               double tallest)
{
    QBarCategoryAxis* categories = new QBarCategoryAxis();
    categories->append(aCategory);
    categories->setTitleText("ordenação (nº na tabela)");
    categories->setTruncateLabels(false);
    if (aCategory.size() >= UPRIGHT_LABELS_FROM)
    {
        // Upright and a size smaller, each number within its bar's room:
        // one wider than its room is not drawn.
        categories->setLabelsAngle(-90);
        QFont font = categories->labelsFont();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        categories->setLabelsFont(font);
    }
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

// A set with one value, at its sort's category, among iCount.
void appendAt(QBarSet* set, int iCategory, int iCount, double value)
{
    for (int i = 0; i < iCount; ++i)
        set->append(i == iCategory ? value : 0.0);
}

// Gives every hatched bar the panel's whole height.
void raiseToTop(const QList<QPair<QBarSet*, int>>& aHatched, double top)
{
    for (const auto& hatched : aHatched)
        hatched.first->replace(hatched.second, top);
}

// The values of a setting among the sorts shown: the one they share, a
// few, or how many differ.
QString settingText(QStringList aValue, const QString& sMany)
{
    aValue.removeDuplicates();
    if (aValue.size() <= 3)
        return aValue.join(", ");
    return QString::number(aValue.size()) + " " + sMany;
}

QString square(const QColor& colour)
{
    return QString("<span style=\"color:%1\">&#9632;</span>").arg(colour.name());
}
}

ResultsCharts::ResultsCharts(QWidget* parent)
    : QWidget(parent), titleLabel(new QLabel(this)), panels(new QScrollArea(this)), panelsWidget(new QWidget()),
      timeView(new QChartView(newChart("Tempo por etapa"), panelsWidget)),
      movedView(new QChartView(newChart("Chaves gravadas por chave ordenada (movidas/N)"), panelsWidget)),
      legendLabel(new QLabel(this)), iRoomPerSort(0), iSortsShown(0)
{
    setObjectName("ResultsCharts");
    titleLabel->setObjectName("label_ChartTitle");
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    QFont font = titleLabel->font();
    font.setBold(true);
    titleLabel->setFont(font);
    legendLabel->setObjectName("label_Legend");
    legendLabel->setWordWrap(true);
    legendLabel->setTextFormat(Qt::RichText);
    timeView->setObjectName("chartView_Time");
    movedView->setObjectName("chartView_Moved");
    for (QChartView* view : {timeView, movedView})
    {
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumHeight(180);
        connect(view->chart(), &QChart::plotAreaChanged, this, &ResultsCharts::placeEndings);
    }
    QVBoxLayout* panelLayout = new QVBoxLayout(panelsWidget);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(timeView, 3);
    panelLayout->addWidget(movedView, 2);
    panels->setObjectName("scrollArea_Charts");
    panels->setWidget(panelsWidget);
    panels->setWidgetResizable(true);
    panels->setFrameShape(QFrame::NoFrame);
    panels->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titleLabel);
    layout->addWidget(panels, 1);
    layout->addWidget(legendLabel);
}

// The axes and the plot's margins take about this much beside the bars.
void ResultsCharts::setRoomPerSort(int iPixels)
{
    iRoomPerSort = iPixels;
    panelsWidget->setMinimumWidth(iRoomPerSort > 0 ? 150 + iRoomPerSort * iSortsShown : 0);
}

QChart* ResultsCharts::timeChart() const
{
    return timeView->chart();
}

QChart* ResultsCharts::movedChart() const
{
    return movedView->chart();
}

QString ResultsCharts::title() const
{
    return titleLabel->text();
}

QString ResultsCharts::legendText() const
{
    return legendLabel->text();
}

QString ResultsCharts::titleFor(const ResultsModel& model, const QList<int>& aRow)
{
    if (aRow.isEmpty())
        return "Nenhuma ordenação nesta sessão";
    QStringList aFile, aKeys, aBudget, aBuffer;
    for (int iRow : aRow)
    {
        const ResultsModel::Sort& sort = model.sortAt(iRow);
        aFile.append(sort.sFile);
        aKeys.append(groupedNumber(sort.uKeyCount));
        aBudget.append(ResultsModel::budgetText(sort.uMemorySize));
        aBuffer.append(QString::number(sort.uBufferSize));
    }
    return settingText(aFile, "arquivos") + " · " + settingText(aKeys, "quantidades de") + " chaves · memória " +
           settingText(aBudget, "memórias") + " · buffer " + settingText(aBuffer, "valores");
}

QString ResultsCharts::stageGroupText(const SortJob::StageGroup& group)
{
    switch (group.stage)
    {
    case SortProgress::Stage::None:
        break;
    case SortProgress::Stage::RunGeneration:
        return "geração das sequências iniciais";
    case SortProgress::Stage::MergePass:
        return QString("passo %1 de intercalação").arg(qulonglong(group.uFirstStep));
    case SortProgress::Stage::MergePhase:
        return QString("fase %1 de intercalação").arg(qulonglong(group.uFirstStep));
    case SortProgress::Stage::Partition:
        if (group.uFirstStep == group.uLastStep)
            return QString("passo %1 de partição").arg(qulonglong(group.uFirstStep));
        return QString("passos %1–%2 de partição").arg(qulonglong(group.uFirstStep)).arg(qulonglong(group.uLastStep));
    }
    return QString();
}

void ResultsCharts::draw(const ResultsModel& model, const QList<int>& aRow)
{
    clearEndings();
    QStringList aCategory;
    for (int iRow : aRow)
        aCategory.append(sortNumber(iRow));
    titleLabel->setText(titleFor(model, aRow));
    iSortsShown = int(aRow.size());
    setRoomPerSort(iRoomPerSort);
    drawTime(model, aRow, aCategory);
    drawMoved(model, aRow, aCategory);

    // The methods shown, in the table of methods' order, then the shades.
    bool isUnfinished = false;
    for (int iRow : aRow)
        isUnfinished = isUnfinished || !isFinished(model.sortAt(iRow));
    QStringList aEntry;
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        const bool isShown =
            std::any_of(aRow.begin(), aRow.end(), [&](int iRow) { return model.sortAt(iRow).method == method; });
        if (isShown)
            aEntry.append(square(QColor(SortJob::methodColour(method))) + " " + SortJob::methodName(method));
    }
    const QColor sample(SHADE_SAMPLE);
    QString sLegend = aEntry.join(" &nbsp; ");
    if (!aEntry.isEmpty())
        sLegend += " &nbsp;&nbsp;|&nbsp;&nbsp; ";
    sLegend += "Tempo, de baixo para cima: " + square(sample) +
               " geração das sequências iniciais (quicksort: passo 1) &nbsp; " +
               square(sample.lighter(LATER_STAGES_LIGHTER)) +
               " cada passo ou fase seguinte, um bloco cada (quicksort: passos 2–3, 4–7…) &nbsp; " +
               square(sample.lighter(OTHER_LIGHTER)) + " fora das etapas (abertura, diário, verificações)";
    if (isUnfinished)
        sLegend += " &nbsp; <span style=\"color:" + sample.name() + "\">&#9636;</span> não terminou";
    legendLabel->setText(sLegend);
    placeEndings();
}

// The time panel stacks each sort's stages (a quicksort's steps grouped as
// in sortbench-cli sort --stages) and what lies outside them; a sort that
// did not finish is one hatched set instead, named with how it ended.
void ResultsCharts::drawTime(const ResultsModel& model, const QList<int>& aRow, const QStringList& aCategory)
{
    QChart* time = timeChart();
    clearChart(time);
    QStackedBarSeries* stages = new QStackedBarSeries();
    QList<QPair<QBarSet*, int>> aHatched;
    double tallest = 0.0;
    for (int i = 0; i < aRow.size(); ++i)
    {
        const ResultsModel::Sort& sort = model.sortAt(aRow[i]);
        const QColor colour(SortJob::methodColour(sort.method));
        const QString sLabel = sortLabel(model, aRow[i]);
        if (!isFinished(sort))
        {
            QBarSet* set = newHatchedSet(sLabel + " · " + ResultsModel::statusText(sort.outcome.status), colour);
            appendAt(set, i, aRow.size(), 0.0);
            stages->append(set);
            aHatched.append({set, i});
            continue;
        }
        const std::vector<SortJob::StageGroup> aGroup = SortJob::groupStages(sort.outcome.aStage);
        double total = 0.0;
        for (size_t iStage = 0; iStage <= aGroup.size(); ++iStage)
        {
            const bool isOther = iStage == aGroup.size();
            const double seconds =
                isOther ? SortJob::otherSeconds(sort.seconds, sort.outcome.aStage) : aGroup[iStage].seconds;
            QBarSet* set =
                new QBarSet(sLabel + " · " + (isOther ? QString("fora das etapas") : stageGroupText(aGroup[iStage])));
            appendAt(set, i, aRow.size(), seconds);
            set->setColor(isOther       ? colour.lighter(OTHER_LIGHTER)
                          : iStage == 0 ? colour
                                        : colour.lighter(LATER_STAGES_LIGHTER));
            set->setBorderColor(Qt::white);
            stages->append(set);
            total += seconds;
        }
        tallest = std::max(tallest, total);
    }
    time->addSeries(stages);
    connect(stages, &QAbstractBarSeries::hovered, this, &ResultsCharts::showValue);
    const double top = addAxes(time, stages, aCategory, "segundos", tallest);
    raiseToTop(aHatched, top);
    // The stacked bars stand one to a category, as wide as the series says.
    for (const auto& hatched : aHatched)
        addEnding(time, stages, hatched.second, stages->barWidth() / 2,
                  ResultsModel::statusText(model.sortAt(aRow[hatched.second]).outcome.status));
}

// One bar per sort, on the same categories as the time panel: a set per
// method shown, and a hatched set for each sort that did not finish.
void ResultsCharts::drawMoved(const ResultsModel& model, const QList<int>& aRow, const QStringList& aCategory)
{
    QChart* moved = movedChart();
    clearChart(moved);
    QStackedBarSeries* bars = new QStackedBarSeries();
    QList<QPair<QBarSet*, int>> aHatched;
    double tallest = 0.0;
    for (SortJob::Method method : SortJob::ALL_METHODS)
    {
        QBarSet* set = nullptr;
        for (int i = 0; i < aRow.size(); ++i)
        {
            const ResultsModel::Sort& sort = model.sortAt(aRow[i]);
            if (sort.method != method || !isFinished(sort))
                continue;
            if (set == nullptr)
            {
                set = new QBarSet(SortJob::methodName(method));
                set->setColor(QColor(SortJob::methodColour(method)));
                set->setBorderColor(Qt::white);
                for (int j = 0; j < aRow.size(); ++j)
                    set->append(0.0);
                bars->append(set);
            }
            const double movedPerKey = SortJob::movedPerKey(sort.outcome.figures, sort.uKeyCount);
            set->replace(i, movedPerKey);
            tallest = std::max(tallest, movedPerKey);
        }
    }
    for (int i = 0; i < aRow.size(); ++i)
    {
        const ResultsModel::Sort& sort = model.sortAt(aRow[i]);
        if (isFinished(sort))
            continue;
        QBarSet* set = newHatchedSet(sortLabel(model, aRow[i]) + " · " + ResultsModel::statusText(sort.outcome.status),
                                     QColor(SortJob::methodColour(sort.method)));
        appendAt(set, i, aRow.size(), 0.0);
        bars->append(set);
        aHatched.append({set, i});
    }
    moved->addSeries(bars);
    connect(bars, &QAbstractBarSeries::hovered, this, &ResultsCharts::showValue);
    const double top = addAxes(moved, bars, aCategory, "movidas/N", tallest);
    raiseToTop(aHatched, top);
    for (const auto& hatched : aHatched)
        addEnding(moved, bars, hatched.second, bars->barWidth() / 2,
                  ResultsModel::statusText(model.sortAt(aRow[hatched.second]).outcome.status));
}

// The block under the pointer: whose it is and what it measures.
void ResultsCharts::showValue(bool isHovered, int iCategory, QBarSet* set)
{
    if (!isHovered || set == nullptr)
    {
        QToolTip::hideText();
        return;
    }
    const bool isHatched = set->brush().style() == Qt::BDiagPattern;
    const bool isTime = timeChart()->series().contains(qobject_cast<QAbstractSeries*>(sender()));
    QString sText = set->label();
    // A moved/N set is a method's; its category names the sort.
    const QList<QAbstractAxis*> aAxis = movedChart()->axes(Qt::Horizontal);
    const QBarCategoryAxis* categories = aAxis.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(aAxis.front());
    if (!isTime && !isHatched && categories != nullptr)
        sText = categories->at(iCategory) + " · " + sText;
    if (!isHatched)
        sText += isTime ? QString(": %1 s").arg(set->at(iCategory), 0, 'f', 2)
                        : QString(": %1").arg(set->at(iCategory), 0, 'f', 2);
    QToolTip::showText(QCursor::pos(), sText);
}

void ResultsCharts::addEnding(QChart* chart, QAbstractBarSeries* series, double x, double halfWidth,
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

void ResultsCharts::clearEndings()
{
    for (const Ending& ending : aEnding)
        delete ending.box;
    aEnding.clear();
}

// Each word in the middle of its hatching, turned upright where the bar is
// narrower than the word.
void ResultsCharts::placeEndings()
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
