#ifndef SORTBENCH_RESULTSMODEL_H
#define SORTBENCH_RESULTSMODEL_H

#include <QAbstractTableModel>
#include <QString>
#include <QVector>
#include <cstdint>

#include "jobs/sortjob.h"

// Every sort of this session, newest first: what the results window lists,
// charts and saves as CSV. It lives in memory only; nothing is written
// unless the user saves.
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

    // How a sort ended stands beside its method, in view with the time,
    // which for a sort that did not finish is not a time to compare.
    enum Column
    {
        FILE_COLUMN,
        METHOD_COLUMN,
        STATUS_COLUMN,
        KEYS_COLUMN,
        BUDGET_COLUMN,
        BUFFER_COLUMN,
        SECONDS_COLUMN,
        RUNS_COLUMN,
        PASSES_COLUMN,
        MOVED_COLUMN,
        COLUMN_COUNT
    };

    explicit ResultsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int iRole = Qt::DisplayRole) const override;
    QVariant headerData(int iSection, Qt::Orientation orientation, int iRole = Qt::DisplayRole) const override;

    // Puts the sort at the top.
    void addSort(const Sort& sort);
    const Sort& sortAt(int iRow) const;

    // The rows as CSV (RFC 4180), under compare --csv's column names where
    // they apply, newest first as shown.
    QByteArray csv() const;

    // "ordenado", "interrompido", "falhou": how the sort ended.
    static QString statusText(SortJob::Outcome::Status status);

private:
    QVector<Sort> aSort;  // newest first
};

#endif
