#ifndef SORTBENCH_QUICKSORTEXTERNO_H
#define SORTBENCH_QUICKSORTEXTERNO_H

#include <cstdio>
#include <utility>

#include "reference/area.h"
#include "reference/meuitem.h"

namespace cap4_ordenacaoexterna
{
// Sorts a file of 2-byte items in place by external quicksort, through three
// standard I/O streams on the file and a bounded ordered area. Positions are
// 1-based item numbers: quicksortExterno(1, n) sorts a file of n items, then
// fechaArquivos() closes the streams.
//
// Misuse throws logic_error before anything is written: an area of fewer
// than two items ("Erro: Tentativa de insercao em Area cheia") and positions
// outside 1 .. 32766 (out_of_range). A file that did not open is not sorted.
class QuicksortExterno
{
public:
    // The module's callers pass the name as char*, and a caller built
    // against that constructor alone must link. The const overload is a
    // convenience.
    QuicksortExterno(char* nomeArquivo, short tamArea);
    QuicksortExterno(const char* nomeArquivo, short tamArea);

    void quicksortExterno(short esq, short dir);
    std::pair<short, short> particao(short esq, short dir);

    short leSup(short Ls);
    short leInf(short Li);
    short escreveMax(short Es);
    short escreveMin(short Ei);
    int retiraMax();
    int retiraMin();
    int inserirArea();

    void fechaArquivos();

private:
    void posiciona(FILE* arq, short posicao);

    FILE* arqLi;   // reads the lower end, forwards
    FILE* arqEi;   // writes the lower end, forwards
    FILE* arqLEs;  // reads and writes the upper end
    bool lerSup;   // the next ordinary read takes the upper end
    cap4::Item<short>* itemLido;
    cap3_arranjo::Area<short>* area;
    short tamArea;
};
}

#endif
