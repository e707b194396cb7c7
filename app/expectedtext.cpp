#include "app/expectedtext.h"

#include <cmath>

#include <QStringList>

#include "app/resulttext.h"

namespace
{
QString count(double value)
{
    return groupedNumber(uint64_t(std::llround(value)));
}

QString plural(uint64_t uCount, const char* sOne, const char* sMany)
{
    return groupedNumber(uCount) + " " + (uCount == 1 ? sOne : sMany);
}

QString movedText(const SortJob::ExpectedFigures& expected)
{
    return "movidas/N " + QString::number(expected.movedPerKey(), 'f', 2);
}
}

QString expectedText(const SortJob::ExpectedFigures& expected)
{
    const QString sPasses =
        QString("passos ⌈log₃ %1⌉ = %2").arg(groupedNumber(expected.uRuns)).arg(groupedNumber(expected.uPasses));
    QString sText = "Previsto: ";
    switch (expected.method)
    {
    case SortJob::Method::Multiway:
        sText += "S = " + groupedNumber(expected.uCapacity) +
                 " chaves por sequência · sequências ⌈N/S⌉ = " + groupedNumber(expected.uRuns) + " · " + sPasses +
                 " · " + movedText(expected);
        break;
    case SortJob::Method::ReplacementSelection:
        sText += "H = " + groupedNumber(expected.uCapacity) +
                 " lugares no heap · sequências ≈ N/2H = " + groupedNumber(expected.uRuns) +
                 " com chaves aleatórias · " + sPasses + " · " + movedText(expected);
        break;
    case SortJob::Method::Polyphase:
        sText += "H = " + groupedNumber(expected.uCapacity) +
                 " lugares no heap · sequências ≈ N/2H = " + groupedNumber(expected.uRuns) +
                 " com chaves aleatórias (" + groupedNumber(expected.uRuns0) + " + " + groupedNumber(expected.uRuns1) +
                 ", " + plural(expected.uDummyRuns, "fictícia", "fictícias") + ") · " +
                 plural(expected.uPasses, "fase", "fases") + " pelo plano · " + movedText(expected);
        break;
    case SortJob::Method::Quicksort:
        sText += "área M = " + groupedNumber(expected.uCapacity) +
                 " chaves · cerca de 2N·log₂(N/M) = " + count(expected.keysMoved()) + " chaves lidas e gravadas · " +
                 movedText(expected);
        break;
    }
    if (expected.isInMemory)
        sText += SortJob::isMergeMethod(expected.method) ? " (cabe na memória: uma sequência, sem intercalação)"
                                                         : " (cabe na área: um passo)";
    return sText;
}

QString expectedBrief(const SortJob::ExpectedFigures& expected, bool isWithCapacity)
{
    const QString sRuns = plural(expected.uRuns, "sequência", "sequências");
    QString sCapacity;
    QString sFigures;
    switch (expected.method)
    {
    case SortJob::Method::Multiway:
        sCapacity = "S = " + groupedNumber(expected.uCapacity) + " chaves · ";
        sFigures = sRuns + " · " + plural(expected.uPasses, "passo", "passos");
        break;
    case SortJob::Method::ReplacementSelection:
        sCapacity = "H = " + groupedNumber(expected.uCapacity) + " · ";
        sFigures = "≈ " + sRuns + " · " + plural(expected.uPasses, "passo", "passos");
        break;
    case SortJob::Method::Polyphase:
        sCapacity = "H = " + groupedNumber(expected.uCapacity) + " · ";
        sFigures = "≈ " + sRuns + " · " + plural(expected.uPasses, "fase", "fases");
        break;
    case SortJob::Method::Quicksort:
        sCapacity = "área M = " + groupedNumber(expected.uCapacity) + " chaves · ";
        return "previsto: " + (isWithCapacity ? sCapacity : QString()) + "movidas/N ≈ " +
               QString::number(expected.movedPerKey(), 'f', 2) + " (2N·log₂(N/M))";
    }
    return "previsto: " + (isWithCapacity ? sCapacity : QString()) + sFigures + " · " + movedText(expected);
}

QString shortNoteText(SortJob::Note note)
{
    switch (note)
    {
    case SortJob::Note::InputSorted:
        return "entrada já ordenada: 1 sequência";
    case SortJob::Note::LongerRuns:
        return "entrada em parte ordenada: sequências mais longas";
    case SortJob::Note::RunsOfHeap:
        return "sequências de H, não 2H: entrada invertida";
    case SortJob::Note::OneStep:
        return "um só passo: entrada ordenada, invertida ou igual";
    case SortJob::Note::FewerMoves:
        return "poucas chaves distintas, ou entrada quase ordenada";
    }
    return QString();
}

QString noteText(SortJob::Note note)
{
    switch (note)
    {
    case SortJob::Note::InputSorted:
        return "entrada já ordenada: 1 sequência";
    case SortJob::Note::LongerRuns:
        return "bem menos sequências que com chaves aleatórias: a entrada está em parte ordenada";
    case SortJob::Note::RunsOfHeap:
        return "sequências de cerca de H chaves, não 2H: a entrada está em ordem inversa";
    case SortJob::Note::OneStep:
        return "um só passo de partição: a entrada está ordenada, invertida ou com chaves iguais";
    case SortJob::Note::FewerMoves:
        return "menos da metade das gravações de chaves aleatórias: poucas chaves distintas, ou entrada quase "
               "ordenada";
    }
    return QString();
}

QString notesText(const SortJob::ExpectedFigures& expected, const SortStatistics::Figures& measured, bool isShort)
{
    QStringList aNote;
    for (SortJob::Note note : SortJob::notesOn(expected, measured))
        aNote.append(isShort ? shortNoteText(note) : noteText(note));
    return aNote.join("; ");
}
