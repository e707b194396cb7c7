#ifndef SORTBENCH_RESULTSMODEL_H
#define SORTBENCH_RESULTSMODEL_H

#include <cstdint>

#include <QAbstractTableModel>
#include <QString>
#include <QVector>

#include "jobs/sortjob.h"

// Every sort of this session, oldest first, numbered from 1 in the rows'
// header: what the results window lists, charts (by those numbers) and saves
// as CSV. It lives in memory only; nothing is written unless the user saves.
class ResultsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // One sort as the window ran it.
    struct Sort
    {
        QString sFile;
        SortJob::Method method = SortJob::Method::Multiway;
        uint32_t uKeyCount = 0;  // the keys asked for
        uint32_t uMemorySize = 0;
        uint32_t uBufferSize = 0;
        double seconds = 0.0;  // the sorting time, its syncs not counted
        SortJob::Outcome outcome;
    };

    // What is compared comes first, in view: the method, how the sort ended
    // (a sort that did not finish has no time to compare), its time and
    // figures; then what it was given, the file last, as the longest. A
    // merge's passes (phases for the polyphase) and the quicksort's
    // partition steps are counts of different things, each in its own
    // column, empty where it does not apply.
    enum Column
    {
        METHOD_COLUMN,
        STATUS_COLUMN,
        SECONDS_COLUMN,
        RUNS_COLUMN,
        PASSES_COLUMN,
        STEPS_COLUMN,
        MOVED_COLUMN,
        KEYS_COLUMN,
        BUDGET_COLUMN,
        BUFFER_COLUMN,
        FILE_COLUMN,
        COLUMN_COUNT
    };

    explicit ResultsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int iRole = Qt::DisplayRole) const override;
    QVariant headerData(int iSection, Qt::Orientation orientation, int iRole = Qt::DisplayRole) const override;

    // Puts the sort at the bottom, with the next number.
    void addSort(const Sort& sort);
    const Sort& sortAt(int iRow) const;

    // The rows as CSV (RFC 4180), under compare --csv's column names where
    // they apply (runs, passes and steps apart, empty where they do not),
    // oldest first as shown.
    QByteArray csv() const;

    // "ordenado", "interrompido", "falhou": how the sort ended.
    static QString statusText(SortJob::Outcome::Status status);
    // "100 mb", "500 mb", or the bytes of another budget.
    static QString budgetText(uint32_t uMemorySize);

private:
    QVector<Sort> aSort;  // oldest first
};

#endif
