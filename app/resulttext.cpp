#include "app/resulttext.h"

QString figuresText(SortJob::Method method, const SortStatistics::Figures& figures, uint32_t uKeysSorted)
{
    QString sRuns = "Sequências iniciais";
    QString sPasses = "Passos de intercalação";
    if (method == SortJob::Method::Polyphase)
        sPasses = "Fases de intercalação";
    else if (method == SortJob::Method::Quicksort)
    {
        sRuns = "Sequências";
        sPasses = "Passos de partição";
    }
    return QString("%1: %2 · %3: %4 · Movidas/N: %5")
        .arg(sRuns)
        .arg(qulonglong(figures.uInitialRuns))
        .arg(sPasses)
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
