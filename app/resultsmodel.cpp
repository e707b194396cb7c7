/*
 * Holds the session's sorts in a vector and hands them to Qt's item views as a table that can only
 * grow at its end. data() and headerData() turn a stored sort and a column into text, alignment or
 * a tool tip on each request, so no formatted text is kept. The runs, passes and steps of the
 * table and of csv() both come from methodFigures(), which keeps the two in agreement about which
 * figure a method has. addSort() is the one method here that changes the vector, and it tells the
 * attached views as it does.
 */
#include "app/resultsmodel.h"

#include <QLocale>

#include "runtime/csvfield.h"

namespace
{
// The runs, merge passes (or phases) and partition steps that apply to the
// method, by its row's kinds of stage; an empty string where a figure does
// not.
struct MethodFigures
{
    QString sRuns;
    QString sPasses;
    QString sSteps;
};

// uPasses is a single counter whose meaning depends on the method, so it is put in one of two
// columns by the row's stepStage. With uPasses 31 and a stepStage of Partition, sSteps is "31" and
// sPasses is empty; with a merging stage it is the other way round. The runs depend on
// isMakingRuns alone.
MethodFigures methodFigures(const ResultsModel::Sort& sort)
{
    const SortStatistics::Figures& figures = sort.outcome.figures;
    const QString sRuns = QString::number(qulonglong(figures.uInitialRuns));
    const QString sPasses = QString::number(qulonglong(figures.uPasses));
    const SortJob::MethodRow& row = SortJob::methodRow(sort.method);
    const bool isPartition = row.stepStage == SortProgress::Stage::Partition;
    // Whatever is neither None nor Partition counts as merging, so a new kind of step lands in the
    // passes column unless it is told apart here.
    const bool isMerging = row.stepStage != SortProgress::Stage::None && !isPartition;
    return MethodFigures{row.isMakingRuns ? sRuns : QString(), isMerging ? sPasses : QString(),
                         isPartition ? sPasses : QString()};
}
}

// Only the exact constants get a name; a budget one byte off either is shown as its plain number
// of bytes.
QString ResultsModel::budgetText(uint32_t uMemorySize)
{
    if (uMemorySize == SortJob::MEMORY_100MB)
        return "100 mb";
    if (uMemorySize == SortJob::MEMORY_500MB)
        return "500 mb";
    return QString::number(uMemorySize);
}

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children. Answering with the full
    // count there would make a view take the model for a tree.
    return parent.isValid() ? 0 : int(aSort.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QString ResultsModel::statusText(SortJob::Outcome::Status status)
{
    switch (status)
    {
    case SortJob::Outcome::Status::Sorted:
        return "ordenado";
    case SortJob::Outcome::Status::Interrupted:
        return "interrompido";
    // Busy reads as failed too. With no default case, a compiler that checks enum switches can
    // point here when a status is added.
    case SortJob::Outcome::Status::Busy:
    case SortJob::Outcome::Status::Failed:
        break;
    }
    return "falhou";
}

// The roles are settled first: alignment for every column, tool tips for two of them, then nothing
// but the display role goes on. The switch therefore deals with shown text alone.
QVariant ResultsModel::data(const QModelIndex& index, int iRole) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const Sort& sort = aSort[index.row()];
    const SortStatistics::Figures& figures = sort.outcome.figures;
    if (iRole == Qt::TextAlignmentRole)
        return index.column() == FILE_COLUMN || index.column() == METHOD_COLUMN || index.column() == STATUS_COLUMN
                   ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // The reason is a std::string in the system's 8-bit encoding, so it is converted as such for
    // its accents to survive.
    if (iRole == Qt::ToolTipRole && index.column() == STATUS_COLUMN)
        return QString::fromLocal8Bit(sort.outcome.sReason.c_str());
    if (iRole == Qt::ToolTipRole && index.column() == FILE_COLUMN)
        return sort.sFile;
    if (iRole != Qt::DisplayRole)
        return QVariant();
    switch (Column(index.column()))
    {
    case FILE_COLUMN:
        return sort.sFile;
    case METHOD_COLUMN:
        return SortJob::methodName(sort.method);
    case KEYS_COLUMN:
        // Grouped as the user's locale has it, for display only; csv() writes the bare digits.
        return QLocale::system().toString(qulonglong(sort.uKeyCount));
    case BUDGET_COLUMN:
        return budgetText(sort.uMemorySize);
    case BUFFER_COLUMN:
        return sort.uBufferSize;
    case SECONDS_COLUMN:
        return QString::number(sort.seconds, 'f', 2);
    case RUNS_COLUMN:
        return methodFigures(sort).sRuns;
    case PASSES_COLUMN:
        return methodFigures(sort).sPasses;
    case STEPS_COLUMN:
        return methodFigures(sort).sSteps;
    case MOVED_COLUMN:
        return QString::number(SortJob::movedPerKey(figures, sort.uKeyCount), 'f', 2);
    case STATUS_COLUMN:
        return statusText(sort.outcome.status);
    case COLUMN_COUNT:
        break;
    }
    return QVariant();
}

QVariant ResultsModel::headerData(int iSection, Qt::Orientation orientation, int iRole) const
{
    // The sort's number, which names its bars in the charts.
    if (orientation == Qt::Vertical && iRole == Qt::DisplayRole)
        return iSection + 1;
    // These tool tips must be tested before the filter below, which passes any role but the
    // display one to the base class.
    if (orientation == Qt::Horizontal && iRole == Qt::ToolTipRole && iSection == PASSES_COLUMN)
        return "Passos de intercalação das intercalações balanceadas; fases, na polifásica";
    if (orientation == Qt::Horizontal && iRole == Qt::ToolTipRole && iSection == STEPS_COLUMN)
        return "Passos de partição do quicksort externo";
    if (iRole != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(iSection, orientation, iRole);
    switch (Column(iSection))
    {
    case FILE_COLUMN:
        return "Arquivo";
    case METHOD_COLUMN:
        return "Método";
    case KEYS_COLUMN:
        return "Chaves";
    case BUDGET_COLUMN:
        return "Memória";
    case BUFFER_COLUMN:
        return "Buffer";
    case SECONDS_COLUMN:
        return "Tempo\n(Seg)";
    case RUNS_COLUMN:
        return "Sequências\niniciais";
    case PASSES_COLUMN:
        return "Passos de\nintercalação";
    case STEPS_COLUMN:
        return "Passos de\npartição";
    case MOVED_COLUMN:
        return "Movidas/N";
    case STATUS_COLUMN:
        return "Situação";
    case COLUMN_COUNT:
        break;
    }
    return QVariant();
}

void ResultsModel::addSort(const Sort& sort)
{
    // First and last are the same index, for one row after the present ones: with 3 sorts it is
    // row 3, which the header numbers 4. The append must stand between the two calls, since
    // endInsertRows() emits rowsInserted and listeners then read the new row.
    beginInsertRows(QModelIndex(), rowCount(), rowCount());
    aSort.append(sort);
    endInsertRows();
}

// The row must exist; it is not checked here. The reference points into the vector, which may move
// when a sort is added, so it should not be kept across addSort().
const ResultsModel::Sort& ResultsModel::sortAt(int iRow) const
{
    return aSort[iRow];
}

// The fields below are matched to this header by position alone, so a column added to one must be
// added at the same place in the other.
QByteArray ResultsModel::csv() const
{
    QString sCsv =
        "file,method,keys,budget_bytes,buffer_setting,elapsed_s,sync_s,runs,passes,steps,moved_per_key,"
        "first_stage_s,later_stages_s,status\n";
    for (const Sort& sort : aSort)
    {
        const SortStatistics::Figures& figures = sort.outcome.figures;
        const MethodFigures methodFigure = methodFigures(sort);
        // The file's name is free text that may hold a comma or a quote, hence csvField(). The
        // doubles go through QString::number(), which writes a decimal point in any locale, so
        // none of them splits a field.
        const QStringList aField = {QString::fromStdString(csvField(sort.sFile.toStdString())),
                                    SortJob::methodName(sort.method),
                                    QString::number(sort.uKeyCount),
                                    QString::number(sort.uMemorySize),
                                    QString::number(sort.uBufferSize),
                                    QString::number(sort.seconds),
                                    QString::number(SortJob::syncSeconds(figures)),
                                    methodFigure.sRuns,
                                    methodFigure.sPasses,
                                    methodFigure.sSteps,
                                    QString::number(SortJob::movedPerKey(figures, sort.uKeyCount), 'f', 3),
                                    QString::number(SortJob::firstStageSeconds(sort.outcome.aStage)),
                                    QString::number(SortJob::laterStagesSeconds(sort.outcome.aStage)),
                                    statusText(sort.outcome.status)};
        sCsv += aField.join(',') + "\n";
    }
    return sCsv.toUtf8();
}
