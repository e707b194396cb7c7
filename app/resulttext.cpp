/*
 * Puts a sort's figures, a check's verdict and large counts into the short Portuguese texts shown
 * to the user.
 */
#include "app/resulttext.h"

#include "app/methodtexts.h"

QString figuresText(SortJob::Method method, const SortStatistics::Figures& figures, uint32_t uKeysSorted)
{
    // A method that makes no runs, or takes no steps, shows none, rather
    // than a 0 that reads as a figure.
    const QString sRunsLabel = MethodTexts::runsLabel(method);
    const QString sStepsLabel = MethodTexts::stepsLabel(method);
    const QString sRuns =
        sRunsLabel.isEmpty() ? QString() : QString("%1: %2 · ").arg(sRunsLabel).arg(qulonglong(figures.uInitialRuns));
    const QString sSteps =
        sStepsLabel.isEmpty() ? QString() : QString("%1: %2 · ").arg(sStepsLabel).arg(qulonglong(figures.uPasses));
    // The optional parts each end in their own separator, so the line joins cleanly with either,
    // both or neither of them before this last figure.
    return sRuns + sSteps + QString("Movidas/N: %1").arg(SortJob::movedPerKey(figures, uKeysSorted), 0, 'f', 2);
}

QString checkDetail(uint32_t uKeysChecked, int64_t iFirstOutOfOrder)
{
    const QString sChecked =
        uKeysChecked == 1 ? QString("1 chave verificada") : QString("%1 chaves verificadas").arg(uKeysChecked);
    if (iFirstOutOfOrder < 0)
        return sChecked + ".";
    // Index 4 is reported as key 5.
    return sChecked +
           QString("; a chave %1 (contando de 1) é menor que a anterior.").arg(qlonglong(iFirstOutOfOrder) + 1);
}

QString groupedNumber(uint64_t uCount)
{
    QString sDigits = QString::number(qulonglong(uCount));
    // Works from the right, so an insertion never shifts the places still to come: "3211004" gets
    // a space at 4, then at 1. Stopping above 0 keeps "123" from starting with a space.
    for (int i = sDigits.size() - 3; i > 0; i -= 3)
        sDigits.insert(i, ' ');
    return sDigits;
}
