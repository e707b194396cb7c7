#include "app/resulttext.h"

QString figuresText(SortJob::Method method, const SortStatistics::Figures& figures, uint32_t uKeysSorted)
{
    const SortJob::MethodRow& row = SortJob::methodRow(method);
    // A method that makes no runs shows none, rather than a 0 that reads
    // as a figure.
    const QString sRuns = row.sRunsLabel == nullptr
                              ? QString()
                              : QString("%1: %2 · ").arg(row.sRunsLabel).arg(qulonglong(figures.uInitialRuns));
    return sRuns + QString("%1: %2 · Movidas/N: %3")
                       .arg(QString(row.sPassesLabel))
                       .arg(qulonglong(figures.uPasses))
                       .arg(SortJob::movedPerKey(figures, uKeysSorted), 0, 'f', 2);
}

QString checkDetail(uint32_t uKeysChecked, int64_t iFirstOutOfOrder)
{
    const QString sChecked =
        uKeysChecked == 1 ? QString("1 chave verificada") : QString("%1 chaves verificadas").arg(uKeysChecked);
    if (iFirstOutOfOrder < 0)
        return sChecked + ".";
    return sChecked +
           QString("; a chave %1 (contando de 1) é menor que a anterior.").arg(qlonglong(iFirstOutOfOrder) + 1);
}

QString groupedNumber(uint64_t uCount)
{
    QString sDigits = QString::number(qulonglong(uCount));
    for (int i = sDigits.size() - 3; i > 0; i -= 3)
        sDigits.insert(i, ' ');
    return sDigits;
}
