/*
 * Turns a sort method, or the figures expected of a sort, into the Portuguese text shown to the
 * user. Nothing is computed about the sort itself: the run counts, passes and capacities arrive
 * ready in ExpectedFigures, and the code picks the wording, the symbols and the rounding. The
 * public functions choose by method or by the step stage in its SortJob::methodRow entry, and
 * share the small formatters of the unnamed namespace. No state is kept, so they can be called in
 * any order. A value that matches no case gives an empty string.
 */
#include "app/methodtexts.h"

#include <cmath>

#include "app/resulttext.h"

namespace MethodTexts
{
namespace
{
// Rounds to the nearest whole number, halves away from zero, so 1234.5 is shown as 1235 with its
// digits grouped. The value must be finite and not negative: a negative one would wrap to a huge
// count in the unsigned cast.
QString count(double value)
{
    return groupedNumber(uint64_t(std::llround(value)));
}

// Only exactly 1 takes the singular; zero takes the plural, as in "0 fictícias".
QString plural(uint64_t uCount, const char* sOne, const char* sMany)
{
    return groupedNumber(uCount) + " " + (uCount == 1 ? sOne : sMany);
}

// QString::number ignores the user's locale, so the ratio has a decimal point and two decimals:
// 2.5 gives "2.50".
QString movedText(const SortJob::ExpectedFigures& expected)
{
    return "movidas/N " + QString::number(expected.movedPerKey(), 'f', 2);
}
}

QString bufferHelp(SortJob::Method method)
{
    switch (method)
    {
    case SortJob::Method::Multiway:
        return "Multi Way: as transferências não dependem deste valor; os buffers vêm da memória.";
    case SortJob::Method::ReplacementSelection:
        return "Tira valor/2 lugares do heap (H = memória/4 − valor/2).\nOs buffers guardam cerca de valor/6 chaves ao "
               "gerar as sequências e valor/3 ao intercalar,\nmas cada leitura ao sistema traz ao menos 8 KB e cada "
               "escrita 64 KB:\nabaixo de cerca de 12 KB, o valor não muda as chamadas ao sistema.";
    case SortJob::Method::Polyphase:
        return "Tira valor/4 lugares do heap (H = (memória − valor)/4).\nOs buffers guardam cerca de valor/4 chaves,\n"
               "mas cada leitura ao sistema traz ao menos 8 KB e cada escrita 64 KB:\nabaixo de cerca de 16 KB, o "
               "valor "
               "não muda as chamadas ao sistema.";
    case SortJob::Method::Quicksort:
        return "Tira valor/24 chaves da área ((memória − valor)/24).\nCada um dos quatro buffers guarda valor/8 "
               "chaves,\n"
               "mas cada transferência move ao menos 128 KB:\nabaixo de 512 KB, o valor não muda as chamadas ao "
               "sistema.";
    }
    // Reached only by a value outside the four cases. Leaving out a default lets the compiler warn
    // when a new method has no text here.
    return QString();
}

QString runsLabel(SortJob::Method method)
{
    return SortJob::methodRow(method).isMakingRuns ? QString("Sequências iniciais") : QString();
}

// The wording follows the stage recorded in the method's row, so methods that share a stage share
// the label.
QString stepsLabel(SortJob::Method method)
{
    switch (SortJob::methodRow(method).stepStage)
    {
    case SortProgress::Stage::MergePass:
        return "Passos de intercalação";
    case SortProgress::Stage::MergePhase:
        return "Fases de intercalação";
    case SortProgress::Stage::Partition:
        return "Passos de partição";
    // Neither stage names a step that can be counted, so the label stays empty.
    case SortProgress::Stage::None:
    case SortProgress::Stage::RunGeneration:
        break;
    }
    return QString();
}

QString expectedFigures(const SortJob::ExpectedFigures& expected)
{
    // Shared by the two cases that merge in passes. Ten runs, for example, need three passes,
    // since 3² = 9 is too few and 3³ = 27 is enough.
    const QString sPasses =
        QString("passos ⌈log₃ %1⌉ = %2").arg(groupedNumber(expected.uRuns)).arg(groupedNumber(expected.uPasses));
    switch (expected.method)
    {
    case SortJob::Method::Multiway:
        return "S = " + groupedNumber(expected.uCapacity) +
               " chaves por sequência · sequências ⌈N/S⌉ = " + groupedNumber(expected.uRuns) + " · " + sPasses + " · " +
               movedText(expected);
    // N/2H is an average for random keys, hence the ≈: a million keys with H = 50,000 give about
    // 10 runs. Keys already partly in order can give fewer.
    case SortJob::Method::ReplacementSelection:
        return "H = " + groupedNumber(expected.uCapacity) +
               " lugares no heap · sequências ≈ N/2H = " + groupedNumber(expected.uRuns) + " com chaves aleatórias · " +
               sPasses + " · " + movedText(expected);
    case SortJob::Method::Polyphase:
        return "H = " + groupedNumber(expected.uCapacity) +
               " lugares no heap · sequências ≈ N/2H = " + groupedNumber(expected.uRuns) + " com chaves aleatórias (" +
               groupedNumber(expected.uRuns0) + " + " + groupedNumber(expected.uRuns1) + ", " +
               plural(expected.uDummyRuns, "fictícia", "fictícias") + ") · " +
               plural(expected.uPasses, "fase", "fases") + " pelo plano · " + movedText(expected);
    // No runs are made here, so the text gives the volume moved instead. By its formula, N = 8M
    // means log₂ 8 = 3, or about 6N keys read and written.
    case SortJob::Method::Quicksort:
        return "área M = " + groupedNumber(expected.uCapacity) +
               " chaves · cerca de 2N·log₂(N/M) = " + count(expected.keysMoved()) + " chaves lidas e gravadas · " +
               movedText(expected);
    }
    return QString();
}

// The one uCapacity field means a run's length, heap places or the area's size depending on the
// method. The symbols match those in expectedFigures() and should change together with them.
QString expectedCapacity(const SortJob::ExpectedFigures& expected)
{
    switch (expected.method)
    {
    case SortJob::Method::Multiway:
        return "S = " + groupedNumber(expected.uCapacity) + " chaves";
    case SortJob::Method::ReplacementSelection:
    case SortJob::Method::Polyphase:
        return "H = " + groupedNumber(expected.uCapacity);
    case SortJob::Method::Quicksort:
        return "área M = " + groupedNumber(expected.uCapacity) + " chaves";
    }
    return QString();
}

QString expectedBriefFigures(const SortJob::ExpectedFigures& expected)
{
    const QString sRuns = plural(expected.uRuns, "sequência", "sequências");
    switch (expected.method)
    {
    case SortJob::Method::Multiway:
        return sRuns + " · " + plural(expected.uPasses, "passo", "passos") + " · " + movedText(expected);
    // The ≈ marks a run count that depends on the order of the keys; the multiway count above is
    // exact and goes without it.
    case SortJob::Method::ReplacementSelection:
        return "≈ " + sRuns + " · " + plural(expected.uPasses, "passo", "passos") + " · " + movedText(expected);
    case SortJob::Method::Polyphase:
        return "≈ " + sRuns + " · " + plural(expected.uPasses, "fase", "fases") + " · " + movedText(expected);
    case SortJob::Method::Quicksort:
        return "movidas/N ≈ " + QString::number(expected.movedPerKey(), 'f', 2) + " (2N·log₂(N/M))";
    }
    return QString();
}
}
