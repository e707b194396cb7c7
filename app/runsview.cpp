/*
 * Draws one sort's run ledger as a chart, with a table and the expected figures under it.
 * showSort() clears what was there, writes the title and the expected and measured texts, then
 * chooses one of three drawings by the method's stepStage and by whether the figures are those of
 * random keys. The free functions build the pieces: labels, HTML cells, tables, axes and level
 * lines. Each drawing relies on the chart being empty when it begins, and gives it the series and
 * axes it makes.
 */
#include "app/runsview.h"

#include <algorithm>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QVBoxLayout>
#include <QValueAxis>

#include "app/expectedtext.h"
#include "app/resultscharts.h"
#include "app/resulttext.h"
#include "jobs/expectedfigures.h"
#include "jobs/methods.h"
#include "runtime/sortprogress.h"

namespace
{
// The work files' colours, the same in every sort: the three of the first
// set in shades of blue, the other three's in shades of orange.
const char* const FILE_COLOURS[] = {"#1f5f99", "#4f8fc9", "#9cc3e6", "#b35806", "#e08214", "#fdb863"};

// The remainder keeps the index inside the table: file 6 takes the colour of file 0 again.
QColor fileColour(unsigned iFile)
{
    return QColor(FILE_COLOURS[iFile % (sizeof FILE_COLOURS / sizeof FILE_COLOURS[0])]);
}

QString fileName(unsigned iFile)
{
    return QString("tmpfile%1.bin").arg(iFile);
}

// The stage under its bars ("iniciais") or in the table ("sequências
// iniciais").
QString stageText(const RunLedger::StageRuns& stage, bool isShort = false)
{
    switch (stage.stage)
    {
    case SortProgress::Stage::RunGeneration:
        return isShort ? "iniciais" : "sequências iniciais";
    case SortProgress::Stage::MergePass:
        return QString("passo %1").arg(qulonglong(stage.uStep));
    case SortProgress::Stage::MergePhase:
        return QString("fase %1").arg(qulonglong(stage.uStep));
    // Neither has a text here; the partition steps are labelled by depth in drawDepths().
    case SortProgress::Stage::None:
    case SortProgress::Stage::Partition:
        break;
    }
    return QString();
}

// The text goes into the HTML as it is, unescaped, which lets callers pass tags such as <b>. Text
// from outside would have to be escaped first. All three places are filled in one call, so a
// percent sign in the text is not taken for another place.
QString cell(const QString& sText, bool isHeader = false, bool isLeft = false)
{
    const char* sTag = isHeader ? "th" : "td";
    return QString("<%1 align=\"%2\">%3</%1>").arg(sTag, isLeft ? "left" : "right", sText);
}

// Every file the stages name, in order.
QList<unsigned> filesOf(const RunLedger::Ledger& runs)
{
    // Taken over all the stages, so a file that appears only in a later one still has its column
    // or its bars from the first. Sorting by number keeps the files in the same order whichever
    // stage named them first.
    QList<unsigned> aFile;
    for (const RunLedger::StageRuns& stage : runs.aStage)
        for (const RunLedger::FileRuns& file : stage.aFile)
            if (!aFile.contains(file.iFile))
                aFile.append(file.iFile);
    std::sort(aFile.begin(), aFile.end());
    return aFile;
}

// Null when the stage has no entry for the file, which callers must allow for. Otherwise the
// pointer leads into the ledger and lasts as long as it does.
const RunLedger::FileRuns* fileIn(const RunLedger::StageRuns& stage, unsigned iFile)
{
    for (const RunLedger::FileRuns& file : stage.aFile)
        if (file.iFile == iFile)
            return &file;
    return nullptr;
}

// The polyphase's distribution as the textbook tabulates it: a row per
// stage, a column per file, each cell the file's runs (and dummies), with
// its keys per run under them.
QString distributionTable(const RunLedger::Ledger& runs)
{
    const QList<unsigned> aFile = filesOf(runs);
    QString sTable = "<table cellspacing=\"0\" cellpadding=\"3\" border=\"1\"><tr>" + cell("etapa", true, true);
    for (unsigned iFile : aFile)
        sTable += cell(fileName(iFile), true);
    sTable += "</tr>";
    for (const RunLedger::StageRuns& stage : runs.aStage)
    {
        sTable += "<tr>" + cell(stageText(stage), false, true);
        for (unsigned iFile : aFile)
        {
            const RunLedger::FileRuns* file = fileIn(stage, iFile);
            QString sCell;
            // A file without an entry in this stage still gets its cell, left blank, or the rest
            // of the row would slip one column to the left.
            if (file != nullptr)
            {
                sCell = "<b>" + groupedNumber(file->uRuns) + "</b>";
                if (file->uDummyRuns > 0)
                    sCell += " + " + groupedNumber(file->uDummyRuns) + " fict.";
                // With no real runs there are no lengths to show, so a file holding only dummies
                // reads "0 + 3 fict." and no more. Adding 0.5 before the cut to an integer rounds
                // the average to the nearest key: 12.6 becomes 13.1 and then 13, while 12.4 stays
                // 12.
                if (file->uRuns > 0)
                    sCell += "<br><small>" + groupedNumber(file->uFewestKeys) + " / " +
                             groupedNumber(uint64_t(file->averageKeys() + 0.5)) + " / " +
                             groupedNumber(file->uMostKeys) + "</small>";
            }
            sTable += cell(sCell);
        }
        sTable += "</tr>";
    }
    return sTable +
           "</table><small>Em cada arquivo: sequências (+ fictícias); chaves por sequência: menor / média / "
           "maior.</small>";
}

// A balanced merge's runs, a row per stage and file, as sortbench-cli sort
// --runs lists them.
QString runsTable(const RunLedger::Ledger& runs)
{
    QString sTable = "<table cellspacing=\"0\" cellpadding=\"3\" border=\"1\"><tr>" + cell("etapa", true, true) +
                     cell("arquivo", true, true) + cell("sequências", true) + cell("menor", true) +
                     cell("média", true) + cell("maior", true) + "</tr>";
    for (const RunLedger::StageRuns& stage : runs.aStage)
    {
        // Files are listed as the stage holds them, so one without an entry has no row, unlike the
        // blank cell it gets in distributionTable().
        for (const RunLedger::FileRuns& file : stage.aFile)
            sTable += "<tr>" + cell(stageText(stage), false, true) + cell(fileName(file.iFile), false, true) +
                      cell("<b>" + groupedNumber(file.uRuns) + "</b>") + cell(groupedNumber(file.uFewestKeys)) +
                      cell(QString::number(file.averageKeys(), 'f', 1)) + cell(groupedNumber(file.uMostKeys)) + "</tr>";
    }
    return sTable + "</table><small>Chaves por sequência: menor, média e maior.</small>";
}

// The top falls back to 1 when there is nothing to measure, since an axis from 0 to 0 has no
// extent to draw. applyNiceNumbers() works on the range already set, so it must come after it, and
// may move the top to a rounder value. The caller has to add the axis to a chart, which then owns
// it.
QValueAxis* valueAxis(const QString& sTitle, double top)
{
    QValueAxis* axis = new QValueAxis();
    axis->setTitleText(sTitle);
    axis->setRange(0.0, top > 0.0 ? top : 1.0);
    axis->applyNiceNumbers();
    axis->setLabelFormat("%.0f");
    return axis;
}

// A level across the whole category axis, for a capacity the bars are
// measured against.
QLineSeries* levelLine(const QString& sName, double level, int iCategories, const QColor& colour, Qt::PenStyle style)
{
    // Categories are centred on 0, 1, 2 and so on, each one unit wide, so the line starts half a
    // unit before the first and ends half a unit after the last: from -0.5 to 2.5 for three files.
    QLineSeries* line = new QLineSeries();
    line->setName(sName);
    line->append(-0.5, level);
    line->append(iCategories - 0.5, level);
    QPen pen(colour);
    pen.setWidth(2);
    pen.setStyle(style);
    line->setPen(pen);
    return line;
}
}

// The view owns the chart it is given, and that one chart is emptied and filled again for every
// sort.
RunsView::RunsView(QWidget* parent)
    : QWidget(parent), titleLabel(new QLabel(this)), view(new QChartView(new QChart(), this)),
      tableLabel(new QLabel(this)), expectedLabel(new QLabel(this))
{
    setObjectName("RunsView");
    titleLabel->setObjectName("label_RunsTitle");
    QFont font = titleLabel->font();
    font.setBold(true);
    titleLabel->setFont(font);
    titleLabel->setWordWrap(true);
    view->setObjectName("chartView_Runs");
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(340);
    view->chart()->setAnimationOptions(QChart::NoAnimation);
    view->chart()->setMargins(QMargins(4, 4, 4, 4));
    tableLabel->setObjectName("label_RunsTable");
    // The tables are HTML, so the label is told to read them as such.
    tableLabel->setTextFormat(Qt::RichText);
    tableLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    expectedLabel->setObjectName("label_RunsExpected");
    expectedLabel->setWordWrap(true);
    expectedLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titleLabel);
    layout->addWidget(view, 1);
    layout->addWidget(expectedLabel);
    layout->addWidget(tableLabel);
    layout->addStretch(0);
    // Starts on the prompt to select a sort. It uses all four widgets, so it comes after they are
    // set up.
    showSort(nullptr, -1);
}

QChart* RunsView::chart() const
{
    return view->chart();
}

QString RunsView::titleText() const
{
    return titleLabel->text();
}

QString RunsView::tableText() const
{
    return tableLabel->text();
}

QString RunsView::expectedText() const
{
    return expectedLabel->text();
}

void RunsView::clearChart()
{
    QChart* runsChart = chart();
    // This deletes the series, but removeAxis() gives each axis back to the caller, so it has to
    // be deleted here or every redraw would leave some behind.
    runsChart->removeAllSeries();
    for (QAbstractAxis* axis : runsChart->axes())
    {
        runsChart->removeAxis(axis);
        delete axis;
    }
    runsChart->setTitle(QString());
    runsChart->legend()->setAlignment(Qt::AlignBottom);
    runsChart->legend()->show();
}

// Everything is cleared before the first return, so nothing of the previous sort stays beside the
// new title. iRow counts from 0 and the title from 1, to match the table's numbering; it is not
// used when sort is null.
void RunsView::showSort(const ResultsModel::Sort* sort, int iRow)
{
    clearChart();
    tableLabel->clear();
    expectedLabel->clear();
    if (sort == nullptr)
    {
        titleLabel->setText("Sequências nos arquivos de trabalho: selecione uma ordenação na tabela.");
        view->hide();
        return;
    }
    const SortProgress::Stage stepStage = SortJob::methodRow(sort->method).stepStage;
    const bool isPartitioning = stepStage == SortProgress::Stage::Partition;
    QString sTitle = QString("%1 · %2: ").arg(iRow + 1).arg(SortJob::methodName(sort->method)) +
                     (isPartitioning ? "passos de partição por profundidade" : "sequências nos arquivos de trabalho");
    // A sort that did not finish may still have recorded stages, so they are drawn, with the title
    // saying how it ended.
    if (sort->outcome.status != SortJob::Outcome::Status::Sorted)
        sTitle += " (" + ResultsModel::statusText(sort->outcome.status) + ": o que registrou até parar)";
    titleLabel->setText(sTitle);
    const SortJob::ExpectedFigures expected =
        SortJob::expectedFigures(sort->method, sort->uKeyCount, sort->uMemorySize, sort->uBufferSize);
    // The leading colons are needed: the member expectedText() takes no arguments and would
    // otherwise hide the free function.
    QString sExpected = ::expectedText(expected);
    // Measured figures and notes are set against the expected ones only for a sort that finished;
    // any other keeps the expected text alone.
    if (sort->outcome.status == SortJob::Outcome::Status::Sorted)
    {
        sExpected += "\nMedido: " + figuresText(sort->method, sort->outcome.figures, sort->outcome.uKeysSorted);
        const QString sNotes = notesText(expected, sort->outcome.figures);
        if (!sNotes.isEmpty())
            sExpected += "\nNota: " + sNotes + ".";
    }
    expectedLabel->setText(sExpected);
    // Nothing was recorded, so there is nothing to draw, yet the title and the expected figures
    // already set remain.
    if (sort->outcome.runs.isEmpty())
    {
        view->hide();
        tableLabel->setText("Nenhuma etapa registrada.");
        return;
    }
    // An earlier call may have hidden the view, on the prompt or on a sort with no stages.
    view->show();
    // Runs a heap made (their figures those of random keys) by their lengths
    // against H and 2H; phases by their distribution, dummies and all, which
    // tells more of them whatever made their runs.
    if (isPartitioning)
        drawDepths(*sort);
    else if (stepStage != SortProgress::Stage::MergePhase && expected.isForRandomKeys)
        drawRunLengths(*sort);
    else
        drawMerge(*sort);
}

// Runs per file, stage by stage: a group of bars per stage, one bar per
// file that holds runs then, as the textbook's table of a distribution.
// The table lists the same with the dummies (the polyphase's) and the
// keys per run.
void RunsView::drawMerge(const ResultsModel::Sort& sort)
{
    const RunLedger::Ledger& runs = sort.outcome.runs;
    // Phases leave dummy runs, which only the distribution's table shows.
    const bool isPhased = SortJob::methodRow(sort.method).stepStage == SortProgress::Stage::MergePhase;
    const QList<unsigned> aFile = filesOf(runs);
    QStringList aCategory;
    for (const RunLedger::StageRuns& stage : runs.aStage)
        aCategory.append(stageText(stage, true));
    QBarSeries* bars = new QBarSeries();
    double most = 0.0;
    for (unsigned iFile : aFile)
    {
        QBarSet* set = new QBarSet(fileName(iFile));
        set->setColor(fileColour(iFile));
        set->setBorderColor(Qt::white);
        for (const RunLedger::StageRuns& stage : runs.aStage)
        {
            const RunLedger::FileRuns* file = fileIn(stage, iFile);
            // A bar set's values are matched to the categories by position, so a file missing from
            // a stage must still add a 0. Skipping it would move its later bars one stage to the
            // left.
            const double value = file == nullptr ? 0.0 : double(file->uRuns);
            set->append(value);
            most = std::max(most, value);
        }
        bars->append(set);
    }
    QChart* runsChart = chart();
    runsChart->addSeries(bars);
    QBarCategoryAxis* stages = new QBarCategoryAxis();
    stages->append(aCategory);
    // More than eight labels are turned upright to fit under their bars.
    if (aCategory.size() > 8)
        stages->setLabelsAngle(-90);
    // A series can be attached to an axis only once both are on the chart, hence the order here:
    // add the series, add the axis, attach.
    runsChart->addAxis(stages, Qt::AlignBottom);
    bars->attachAxis(stages);
    // The margin leaves space above the tallest bar: 20 runs ask for a top of 23, before the axis
    // rounds it.
    QValueAxis* counts = valueAxis("sequências", most * 1.15);
    runsChart->addAxis(counts, Qt::AlignLeft);
    bars->attachAxis(counts);
    runsChart->setTitle(
        isPhased
            ? "Sequências em cada arquivo, fase a fase (as fictícias estão na tabela)"
            : QString("Sequências em cada arquivo, etapa a etapa (S = %1 chaves)").arg(groupedNumber(runs.uCapacity)));

    tableLabel->setText(isPhased ? distributionTable(runs) : runsTable(runs));
}

// The initial runs' lengths on each file (fewest, average and most keys
// per run) against H, the heap's places, and 2H, the length that random
// keys give; the table has every stage.
void RunsView::drawRunLengths(const ResultsModel::Sort& sort)
{
    // Called for the table, which it fills with every stage; the chart it draws is thrown away by
    // clearChart(), which leaves the labels alone. Turning the two calls round would mix both
    // drawings in one chart.
    drawMerge(sort);
    const RunLedger::Ledger& runs = sort.outcome.runs;
    const auto generation = std::find_if(runs.aStage.begin(), runs.aStage.end(), [](const RunLedger::StageRuns& stage) {
        return stage.stage == SortProgress::Stage::RunGeneration;
    });
    clearChart();
    // Without a generation stage in the ledger the chart stays empty and the table still stands.
    if (generation == runs.aStage.end())
        return;
    QStringList aCategory;
    QBarSet* fewest = new QBarSet("menor");
    QBarSet* average = new QBarSet("média");
    QBarSet* most = new QBarSet("maior");
    const QColor colour(SortJob::methodColour(sort.method));
    // Three shades of the method's own colour, from light to dark as the lengths grow.
    fewest->setColor(colour.lighter(160));
    average->setColor(colour);
    most->setColor(colour.darker(140));
    // Starting from 2H keeps that line in view even when every run is shorter. A longer run raises
    // it: with H at 1000 and a run of 2600 keys, the axis is asked for 2600 × 1.1 = 2860.
    double tallest = 2.0 * double(runs.uCapacity);
    for (const RunLedger::FileRuns& file : generation->aFile)
    {
        // An empty file is left out of the names and of all three sets alike, so the positions
        // still match.
        if (file.uRuns == 0)
            continue;
        aCategory.append(fileName(file.iFile) + QString(" (%1)").arg(groupedNumber(file.uRuns)));
        fewest->append(double(file.uFewestKeys));
        average->append(file.averageKeys());
        most->append(double(file.uMostKeys));
        tallest = std::max(tallest, double(file.uMostKeys));
    }
    QBarSeries* bars = new QBarSeries();
    bars->append({fewest, average, most});
    QChart* runsChart = chart();
    runsChart->addSeries(bars);
    const QString sHeap = groupedNumber(runs.uCapacity);
    // Made after the loop, since the lines must span the number of files kept, not the number in
    // the stage.
    QLineSeries* twiceHeap = levelLine("2H = " + groupedNumber(2 * runs.uCapacity) + " (chaves aleatórias)",
                                       2.0 * double(runs.uCapacity), int(aCategory.size()), Qt::black, Qt::SolidLine);
    QLineSeries* heap = levelLine("H = " + sHeap + " (entrada invertida)", double(runs.uCapacity),
                                  int(aCategory.size()), Qt::darkGray, Qt::DashLine);
    runsChart->addSeries(twiceHeap);
    runsChart->addSeries(heap);
    QBarCategoryAxis* files = new QBarCategoryAxis();
    files->append(aCategory);
    files->setTitleText("arquivo (sequências)");
    runsChart->addAxis(files, Qt::AlignBottom);
    QValueAxis* keys = valueAxis("chaves por sequência", tallest * 1.1);
    runsChart->addAxis(keys, Qt::AlignLeft);
    // The bars and both lines share the same two axes; a line on a scale of its own could not be
    // compared with the bars.
    for (QAbstractSeries* series : runsChart->series())
    {
        series->attachAxis(files);
        series->attachAxis(keys);
    }
    runsChart->setTitle("Sequências iniciais: chaves por sequência em cada arquivo, com H = " + sHeap +
                        " lugares no heap");
}

// Steps and keys partitioned by depth, with the area's capacity.
void RunsView::drawDepths(const ResultsModel::Sort& sort)
{
    // One pass over the depths fills the categories, the bars, the line and the table together, so
    // the four agree on the order and number of depths.
    const RunLedger::Ledger& runs = sort.outcome.runs;
    QStringList aCategory;
    QBarSet* steps = new QBarSet("passos");
    steps->setColor(QColor(SortJob::methodColour(sort.method)));
    QLineSeries* keys = new QLineSeries();
    keys->setName("chaves partidas (eixo da direita)");
    QPen pen(QColor(SortJob::methodColour(sort.method)).darker(160));
    pen.setWidth(2);
    keys->setPen(pen);
    keys->setPointsVisible(true);
    double mostSteps = 0.0;
    double mostKeys = 0.0;
    QString sTable = "<table cellspacing=\"0\" cellpadding=\"3\" border=\"1\"><tr>" + cell("profundidade", true, true) +
                     cell("passos", true) + cell("chaves partidas", true) + cell("capacidade da área", true) + "</tr>";
    for (const RunLedger::DepthSteps& depth : runs.aDepth)
    {
        aCategory.append(QString::number(depth.uDepth));
        steps->append(double(depth.uSteps));
        // The x is the place of the category just added, not the depth itself: the first point is
        // at 0, the centre of the first bar, whatever depth it stands for.
        keys->append(double(aCategory.size() - 1), double(depth.uKeys));
        mostSteps = std::max(mostSteps, double(depth.uSteps));
        mostKeys = std::max(mostKeys, double(depth.uKeys));
        sTable += "<tr>" + cell(QString::number(depth.uDepth), false, true) + cell(groupedNumber(depth.uSteps)) +
                  cell(groupedNumber(depth.uKeys)) + cell(groupedNumber(depth.uAreaCapacity)) + "</tr>";
    }
    sTable += "</table>";
    tableLabel->setText(sTable);
    QBarSeries* bars = new QBarSeries();
    bars->append(steps);
    QChart* runsChart = chart();
    runsChart->addSeries(bars);
    runsChart->addSeries(keys);
    QBarCategoryAxis* depths = new QBarCategoryAxis();
    depths->append(aCategory);
    depths->setTitleText("profundidade");
    runsChart->addAxis(depths, Qt::AlignBottom);
    // Steps and keys share the depths below but not a value axis: steps are read on the left and
    // keys on the right. On one scale, the larger counts would flatten the others.
    bars->attachAxis(depths);
    keys->attachAxis(depths);
    QValueAxis* stepAxis = valueAxis("passos", mostSteps * 1.15);
    runsChart->addAxis(stepAxis, Qt::AlignLeft);
    bars->attachAxis(stepAxis);
    QValueAxis* keyAxis = valueAxis("chaves", mostKeys * 1.1);
    runsChart->addAxis(keyAxis, Qt::AlignRight);
    keys->attachAxis(keyAxis);
    // uCapacity is the same ledger field that drawMerge() labels S and drawRunLengths() labels H;
    // here it is the area M.
    runsChart->setTitle("Passos de partição por profundidade (área M = " + groupedNumber(runs.uCapacity) + " chaves)");
}
