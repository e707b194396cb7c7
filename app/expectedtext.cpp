/*
 * Puts a sort's expected figures, and the notes on how its measured ones differ, into Portuguese
 * text for the window's labels and tooltips. The two functions on expected figures take the
 * wording of the numbers from MethodTexts and add the prefix and the remark around it. For the
 * notes, notesText lets SortJob::notesOn decide which apply and words each with one of the two
 * switch functions. Nothing here keeps state.
 */
#include "app/expectedtext.h"

#include <QStringList>

#include "app/methodtexts.h"

QString expectedText(const SortJob::ExpectedFigures& expected)
{
    QString sText = "Previsto: " + MethodTexts::expectedFigures(expected);
    // The remark depends on the kind of method: a merge is left with one run and nothing to merge,
    // an in-place sort with one step.
    if (expected.isInMemory)
        sText += SortJob::isMergeMethod(expected.method) ? " (cabe na memória: uma sequência, sem intercalação)"
                                                         : " (cabe na área: um passo)";
    return sText;
}

QString expectedBrief(const SortJob::ExpectedFigures& expected, bool isWithCapacity)
{
    // The separator belongs to the optional part, so leaving the capacity out leaves no stray dot.
    return "previsto: " + (isWithCapacity ? MethodTexts::expectedCapacity(expected) + " · " : QString()) +
           MethodTexts::expectedBriefFigures(expected);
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
    // Joining an empty list gives an empty string, which showFigures tests before it adds its own
    // separator.
    return aNote.join("; ");
}
