/*
 * Builds the progress line of a running sort from a SortProgress state and the elapsed seconds:
 * the stage first, then the percentage, the time spent and the estimate of time left, where there
 * is one.
 */
#include "app/progresstext.h"

namespace
{
QString stepText(const char* sName, const SortProgress::State& state)
{
    QString sText = QString("%1 %2").arg(sName).arg(state.uStep);
    // With a total of 0 only the step shows: "passo 3", not "passo 3 de 7".
    if (state.uSteps > 0)
        sText += QString(" de %1").arg(state.uSteps);
    return sText;
}
}

QString progressText(const SortProgress::State& state, double seconds)
{
    QString sText;
    switch (state.stage)
    {
    case SortProgress::Stage::None:
        // No stage gives an empty text, without even the elapsed time.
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
    // A negative percentage is left out, while 0 is shown; the time left below follows the same
    // rule.
    const int iPercent = SortProgress::stagePercent(state);
    if (iPercent >= 0)
        sText += QString(" · %1 %").arg(iPercent);
    sText += " · " + QString::fromStdString(SortProgress::elapsedText(seconds));
    const int64_t iLeft = SortProgress::secondsLeft(state, seconds);
    if (iLeft >= 0)
        sText += " · faltam cerca de " + QString::fromStdString(SortProgress::durationText(iLeft));
    return sText;
}
