/*
 * Wraps one short key: compares it, prints it and moves its raw bytes at the stream's current
 * position, leaving any seek to the caller.
 */
#include "reference/meuitem.h"

namespace cap4
{
MeuItem::MeuItem(short novaChave) : chave(novaChave) {}

int MeuItem::compara(const Item<short>* other) const
{
    const short outra = static_cast<const MeuItem*>(other)->chave;
    if (chave < outra)
        return -1;
    return chave > outra ? 1 : 0;
}

void MeuItem::alteraChave(short novaChave)
{
    chave = novaChave;
}

short MeuItem::recuperaChave() const
{
    return chave;
}

std::string MeuItem::toString() const
{
    char sTexto[8];
    // The longest text, "-32768", takes 7 bytes with its terminator, so it fits.
    std::snprintf(sTexto, sizeof sTexto, "%d", chave);
    return sTexto;
}

int MeuItem::tamanho()
{
    return int(sizeof chave);
}

void MeuItem::leArq(FILE* arq)
{
    if (std::fread(&chave, sizeof chave, 1, arq) != 1)
        return;  // a failed read leaves the key as it was
}

void MeuItem::gravaArq(FILE* arq) const
{
    std::fwrite(&chave, sizeof chave, 1, arq);
}
}
