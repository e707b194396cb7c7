/*
 * Builds the Portuguese status line for a running sort and sets its progress bar from the same
 * SortProgress::State. The figures come from SortProgress, where a negative result means not
 * known; the text then omits that part and the bar turns busy. Both functions take the share's
 * wording from sortShareText, so line and bar agree.
 */
#include "app/progresstext.h"

#include <QProgressBar>

namespace
{
QString stepText(const char* sName, const SortProgress::State& state)
{
    QString sText = QString("%1 %2").arg(sName).arg(state.uStep);
    // A total of 0 means the number of steps is not known: step 1 reads "passo 1 de 2" with a
    // total of 2, but just "passo 1" with 0.
    if (state.uSteps > 0)
        sText += QString(" de %1").arg(state.uSteps);
    return sText;
}

// "60 %", or "cerca de 40 %" for an estimate; empty while not known.
QString sortShareText(const SortProgress::State& state)
{
    const int iPerMille = SortProgress::sortPerMille(state);
    if (iPerMille < 0)
        return QString();
    // The integer division drops the remainder, so 609 per mille reads "60 %".
    return QString("%1%2 %").arg(state.isSortTotalEstimated ? "cerca de " : "").arg(iPerMille / 10);
}
}

QString progressText(const SortProgress::State& state, double seconds)
{
    QString sText;
    switch (state.stage)
    {
    case SortProgress::Stage::None:
        return QString();
    case SortProgress::Stage::RunGeneration:
        sText = "Geração das sequências iniciais";
        break;
    case SortProgress::Stage::MergePass:
        sText = "Intercalação: " + stepText("passo", state);
        break;
    case SortProgress::Stage::MergePhase:
        sText = "Intercalação polifásica: " + stepText("fase", state);
        break;
    case SortProgress::Stage::Partition:
        sText = "Partição: " + stepText("passo", state);
        break;
    }
    const QString sShare = sortShareText(state);
    const int iStagePercent = SortProgress::stagePercent(state);
    if (!sShare.isEmpty())
        sText += " · " + sShare;
    else if (iStagePercent >= 0)
        sText += QString(" · %1 % desta etapa").arg(iStagePercent);
    sText += " · " + QString::fromStdString(SortProgress::elapsedText(seconds));
    const int64_t iLeft = SortProgress::secondsLeft(state, seconds);
    if (iLeft >= 0)
        sText += " · faltam cerca de " + QString::fromStdString(SortProgress::durationText(iLeft));
    return sText;
}

void showShare(QProgressBar* bar, const SortProgress::State& state)
{
    const int iPerMille = SortProgress::sortPerMille(state);
    if (iPerMille < 0)
    {
        bar->setRange(0, 0);
        return;
    }
    // The bar keeps the per mille the text drops: at 609 it fills to 60.9 % under "60 %".
    bar->setRange(0, 1000);
    bar->setValue(iPerMille);
    bar->setFormat(sortShareText(state));
}
