// A caller of the reference module that declares the class itself, without
// the module's header, as an outside program would: the constructor takes
// the file name as char*. It must link against the quickfile objects.
#include "outsidecaller.h"

#include <new>

namespace cap4_ordenacaoexterna
{
class QuicksortExterno
{
public:
    QuicksortExterno(char* nomeArquivo, short tamArea);
    void quicksortExterno(short esq, short dir);
    void fechaArquivos();
};
}

void sortAsAnOutsideCaller(char* sFileName, short iAreaItems, short iItems)
{
    // Room for the object as the module lays it out; this declaration does
    // not know its members, and the module has no destructor to call.
    alignas(16) unsigned char aStorage[256];
    cap4_ordenacaoexterna::QuicksortExterno* sorter =
        new (aStorage) cap4_ordenacaoexterna::QuicksortExterno(sFileName, iAreaItems);
    sorter->quicksortExterno(1, iItems);
    sorter->fechaArquivos();
}
