/*
 * Lays out the results window and keeps its two pages in step with the table. A change of
 * selection or a new row in the model leads to redraw(), which asks chartedRows() what to chart
 * and picks at most one sort for the runs page. Saving takes another path: a button's slot asks
 * for a name, then saveCsv() or saveChart() writes it and the slot reports a failure. The model is
 * handed in from outside and is only read here.
 */
#include "app/resultswindow.h"

#include <algorithm>

#include <QApplication>
#include <QChart>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "app/resultscharts.h"
#include "app/resultsmodel.h"
#include "app/runsview.h"

namespace
{
// Room for each sort's bar and its number, for the charts to scroll to
// rather than squeeze below it.
const int ROOM_PER_SORT = 12;
}

ResultsWindow::ResultsWindow(ResultsModel* resultsModel, QWidget* parent)
    : QWidget(parent, Qt::Window), model(resultsModel), table(new QTableView(this)), pages(new QTabWidget(this)),
      chartPanel(new ResultsCharts(this)), runs(new RunsView(this))
{
    setWindowTitle("Resultados");
    setObjectName("ResultsWindow");
    buildLayout();
    // The view gets its selection model in setModel(), so the connection below must come after it.
    // Setting another model later would bring a new selection model, to which redraw() would not
    // be connected.
    table->setModel(model);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ResultsWindow::redraw);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ResultsWindow::redraw);
    // Draws the sorts the model already holds, for which no signal will come.
    redraw();
}

void ResultsWindow::buildLayout()
{
    table->setObjectName("tableView_Results");
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several sorts can be picked to compare them. As whole rows are selected, selectedRows() sees
    // each of them.
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The numbers that name the sorts in the charts.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chartPanel->setRoomPerSort(ROOM_PER_SORT);
    QScrollArea* runsArea = new QScrollArea(this);
    runsArea->setObjectName("scrollArea_Runs");
    runsArea->setWidget(runs);
    // Lets the runs page follow the width of the tab and scroll only when it needs more room than
    // there is.
    runsArea->setWidgetResizable(true);
    runsArea->setFrameShape(QFrame::NoFrame);

    QPushButton* saveCsvButton = new QPushButton("Salvar tabela (CSV)…", this);
    saveCsvButton->setObjectName("pushButton_SaveCsv");
    connect(saveCsvButton, &QPushButton::clicked, this, &ResultsWindow::chooseCsvPath);
    QPushButton* saveChartButton = new QPushButton("Salvar gráfico (PNG ou SVG)…", this);
    saveChartButton->setObjectName("pushButton_SaveChart");
    connect(saveChartButton, &QPushButton::clicked, this, &ResultsWindow::chooseChartPath);

    pages->setObjectName("tabWidget_Results");
    pages->addTab(chartPanel, "Tempo e movidas/N");
    pages->addTab(runsArea, "Sequências nos arquivos de trabalho");
    QSplitter* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName("splitter_Results");
    splitter->addWidget(table);
    splitter->addWidget(pages);
    // Equal factors share any later change of width between the table and the pages. The first
    // split, 590 and 810, adds up to the 1400 of the window's width.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    QHBoxLayout* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(saveCsvButton);
    buttons->addWidget(saveChartButton);
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(1400, 840);
    splitter->setSizes({590, 810});
}

// The selection model promises no order, so the rows are sorted: picking row 4 and then row 1
// still gives 1, 4. With nothing selected every row is taken, and an empty table gives an empty
// list.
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
    return chartPanel->timeChart();
}

QChart* ResultsWindow::movedChart() const
{
    return chartPanel->movedChart();
}

ResultsCharts* ResultsWindow::charts() const
{
    return chartPanel;
}

RunsView* ResultsWindow::runsView() const
{
    return runs;
}

// The charts of the rows shown, as wide as their bars need; the runs of
// the one sort selected, or of the newest while none is.
void ResultsWindow::redraw()
{
    const QList<int> aRow = chartedRows();
    chartPanel->draw(*model, aRow);
    // One selected row shows its runs and none shows the newest sort's. Two or more, or an empty
    // table, pass null, which clears the page. The pointer leads into the model's vector, but
    // showSort() uses it only while it runs, so a row added later may move the vector.
    const QModelIndexList aSelected = table->selectionModel()->selectedRows();
    if (aSelected.size() == 1)
        runs->showSort(&model->sortAt(aSelected.front().row()), aSelected.front().row());
    else if (aSelected.isEmpty() && model->rowCount() > 0)
        runs->showSort(&model->sortAt(model->rowCount() - 1), model->rowCount() - 1);
    else
        runs->showSort(nullptr, -1);
}

bool ResultsWindow::saveCsv(const QString& sPath)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // save leaves an earlier file as it was. It also remembers a failed write and makes commit()
    // return false, which is why the result of write() is not looked at.
    QSaveFile file(sPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(model->csv());
    return file.commit();
}

// The same charts drawn again at the saved size, off the screen, so that
// the file does not depend on how the window is laid out.
bool ResultsWindow::saveChart(const QString& sPath)
{
    const QSize size(SAVED_WIDTH, SAVED_HEIGHT);
    ResultsCharts saved;
    // The widget has to be shown for its layouts to be worked out, and this attribute keeps it
    // from appearing on the screen.
    saved.setAttribute(Qt::WA_DontShowOnScreen);
    saved.setFixedSize(size);
    saved.setAutoFillBackground(true);
    saved.layout()->setContentsMargins(10, 8, 10, 8);
    saved.show();
    saved.draw(*model, chartedRows());
    // The layouts and the charts' plot areas, before the hatching's words
    // are placed on them.
    QCoreApplication::sendPostedEvents();
    saved.placeEndings();
    QSaveFile file(sPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (sPath.endsWith(".svg", Qt::CaseInsensitive))
    {
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle("Resultados: " + saved.title());
        // Declared after the generator, the painter is destroyed first, which ends the drawing and
        // completes the SVG. Both are gone before commit() below closes the file.
        QPainter painter(&generator);
        saved.render(&painter);
    }
    else
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        saved.render(&painter);
        // The painting must be over before the image is encoded.
        painter.end();
        if (!image.save(&file, "PNG"))
        {
            // Drops the partial PNG, so that the target is not replaced by it.
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}

void ResultsWindow::chooseCsvPath()
{
    const QString sPath = QFileDialog::getSaveFileName(this, "Salvar tabela", "resultados.csv", "CSV (*.csv)");
    // An empty path means the dialog was cancelled: nothing is saved and no error is shown.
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
