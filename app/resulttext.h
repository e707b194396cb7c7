#ifndef SORTBENCH_RESULTTEXT_H
#define SORTBENCH_RESULTTEXT_H

#include <cstdint>

#include <QString>

#include "jobs/sortjob.h"

// The window's words for what an action found.

// A finished sort's figures on one line, as compare counts them: a merge's
// initial runs and its passes (phases for the polyphase merge), or the
// quicksort's partition steps alone, and the keys written per key sorted,
// for example "Sequências iniciais: 12 · Passos de intercalação: 2 ·
// Movidas/N: 3.00" or "Passos de partição: 31 · Movidas/N: 3.92".
QString figuresText(SortJob::Method method, const SortStatistics::Figures& figures, uint32_t uKeysSorted);

// The detail of a check's verdict: how many keys were checked and, when
// they are not in order, the first key out of it, counting from 1 as the
// terminal's check does. iFirstOutOfOrder counts from 0, -1 for none.
QString checkDetail(uint32_t uKeysChecked, int64_t iFirstOutOfOrder);

// A count with its thousands apart by spaces: "3 211 004".
QString groupedNumber(uint64_t uCount);

#endif
