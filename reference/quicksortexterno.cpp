/*
 * Sorts a range of the file by repeated partitions. particao reads from both ends, holds middle
 * keys in the area and writes items beyond the bounds Linf and Lsup back to their end;
 * quicksortExterno then sorts the two outer pieces. itemLido carries one item between the helpers:
 * a read or a removal fills it, a write or an insertion empties it. Writes must not overtake reads
 * (Ei <= Li, Es >= Ls), as all streams share one file.
 */
#include "reference/quicksortexterno.h"

#include <stdexcept>

namespace cap4_ordenacaoexterna
{
namespace
{
const short ULTIMA_POSICAO = 32766;  // dir + 1 must still fit a short
}

QuicksortExterno::QuicksortExterno(char* nomeArquivo, short capacidade)
    : QuicksortExterno(const_cast<const char*>(nomeArquivo), capacidade)
{
}

QuicksortExterno::QuicksortExterno(const char* nomeArquivo, short capacidade)
    : arqLi(std::fopen(nomeArquivo, "r+b")), arqEi(std::fopen(nomeArquivo, "r+b")),
      arqLEs(std::fopen(nomeArquivo, "r+b")), lerSup(true), itemLido(nullptr), area(nullptr), tamArea(capacidade)
{
}

void QuicksortExterno::posiciona(FILE* arq, short posicao)
{
    // Position 3 starts at byte 4.
    std::fseek(arq, long(posicao - 1) * 2, SEEK_SET);
}

// The smaller piece is sorted first by a recursive call, the larger one by
// the loop, so the depth stays logarithmic.
void QuicksortExterno::quicksortExterno(short esq, short dir)
{
    if (dir - esq <= 0)
        return;
    if (esq < 1 || dir > ULTIMA_POSICAO)
        throw std::out_of_range("Erro: Posicao fora do intervalo");
    if (arqLi == nullptr || arqEi == nullptr || arqLEs == nullptr)
        return;
    if (tamArea < 2)
        throw std::logic_error("Erro: Tentativa de insercao em Area cheia");
    while (dir - esq > 0)
    {
        // When no item fell beyond the bounds, i is esq - 1 and j is dir + 1: both pieces are
        // empty and the loop ends.
        const std::pair<short, short> limites = particao(esq, dir);
        const short i = limites.first;
        const short j = limites.second;
        if (i - esq < dir - j)
        {
            quicksortExterno(esq, i);
            esq = j;
        }
        else
        {
            quicksortExterno(j, dir);
            dir = i;
        }
    }
}

// Keys 5 3 8 1 with tamArea 3: 1 and 5 fill the area, 8 joins and leaves as the maximum for
// position 4, 3 joins and 1 leaves for position 1, then 3 and 5 fill the gap. The result is (0,
// 5), nothing left to sort.
std::pair<short, short> QuicksortExterno::particao(short esq, short dir)
{
    // No short lies beyond these bounds, so items pass through the area until a removal narrows
    // one.
    cap4::MeuItem Linf(-32768);
    cap4::MeuItem Lsup(32767);
    lerSup = true;
    area = new cap3_arranjo::Area<short>(tamArea);
    // leInf and escreveMin never seek, so both streams must start at esq.
    posiciona(arqLi, esq);
    posiciona(arqEi, esq);
    short i = short(esq - 1);
    short j = short(dir + 1);
    if (esq <= dir)
    {
        short Li = esq;
        short Ei = esq;
        short Ls = dir;
        short Es = dir;
        while (Li <= Ls)
        {
            // One slot stays free for the insertion that comes before each removal below.
            if (area->numItens < tamArea - 1)
            {
                if (lerSup)
                    Ls = leSup(Ls);
                else
                    Li = leInf(Li);
                inserirArea();
                continue;
            }
            // An end whose read and write positions meet has no free slot; reading there first
            // keeps the next write from destroying an unread item.
            if (Ls == Es)
                Ls = leSup(Ls);
            else if (Li == Ei)
                Li = leInf(Li);
            else if (lerSup)
                Ls = leSup(Ls);
            else
                Li = leInf(Li);

            if (itemLido->compara(&Lsup) > 0)
            {
                j = Es;
                Es = escreveMax(Es);
            }
            else if (itemLido->compara(&Linf) < 0)
            {
                i = Ei;
                Ei = escreveMin(Ei);
            }
            else
            {
                inserirArea();
                // The end with fewer items written gets the next one, which keeps the pieces
                // balanced.
                if (Ei - esq < dir - Es)
                {
                    retiraMin();
                    Linf.alteraChave(itemLido->recuperaChave());
                    Ei = escreveMin(Ei);
                }
                else
                {
                    retiraMax();
                    Lsup.alteraChave(itemLido->recuperaChave());
                    Es = escreveMax(Es);
                }
            }
        }
        // Reading is over; the area's items exactly fill the gap, in ascending order.
        while (Ei <= Es)
        {
            retiraMin();
            Ei = escreveMin(Ei);
        }
    }
    delete area;
    area = nullptr;
    return std::make_pair(i, j);
}

short QuicksortExterno::leSup(short Ls)
{
    cap4::MeuItem* item = new cap4::MeuItem(0);
    itemLido = item;
    std::fflush(arqLEs);
    posiciona(arqLEs, Ls);
    item->leArq(arqLEs);
    lerSup = false;
    return short(Ls - 1);
}

short QuicksortExterno::leInf(short Li)
{
    cap4::MeuItem* item = new cap4::MeuItem(0);
    itemLido = item;
    std::fflush(arqLi);
    item->leArq(arqLi);
    lerSup = true;
    return short(Li + 1);
}

short QuicksortExterno::escreveMax(short Es)
{
    posiciona(arqLEs, Es);
    static_cast<cap4::MeuItem*>(itemLido)->gravaArq(arqLEs);
    delete itemLido;
    itemLido = nullptr;
    return short(Es - 1);
}

short QuicksortExterno::escreveMin(short Ei)
{
    static_cast<cap4::MeuItem*>(itemLido)->gravaArq(arqEi);
    delete itemLido;
    itemLido = nullptr;
    return short(Ei + 1);
}

int QuicksortExterno::retiraMax()
{
    itemLido = area->retiraUltimo();
    return area->numItens;
}

int QuicksortExterno::retiraMin()
{
    itemLido = area->retiraPrimeiro();
    return area->numItens;
}

int QuicksortExterno::inserirArea()
{
    area->insereItens(itemLido);
    itemLido = nullptr;
    return area->numItens;
}

void QuicksortExterno::fechaArquivos()
{
    FILE** aArquivo[3] = {&arqEi, &arqLi, &arqLEs};
    for (FILE** arquivo : aArquivo)
    {
        if (*arquivo != nullptr)
            std::fclose(*arquivo);
        *arquivo = nullptr;
    }
}
}
