#include "app/methodtexts.h"

namespace MethodTexts
{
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
    return QString();
}

QString runsLabel(SortJob::Method method)
{
    return SortJob::methodRow(method).isMakingRuns ? QString("Sequências iniciais") : QString();
}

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
    case SortProgress::Stage::None:
    case SortProgress::Stage::RunGeneration:
        break;
    }
    return QString();
}
}
