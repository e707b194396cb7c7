#ifndef SORTBENCH_MEUITEM_H
#define SORTBENCH_MEUITEM_H

#include <cstdio>
#include <string>

#include "reference/item.h"

namespace cap4
{
// An item with one signed 16-bit key. On a file it takes 2 bytes, the key in
// the machine's byte order, so a file of items is a key file.
class MeuItem : public Item<short>
{
public:
    explicit MeuItem(short chave);

    // Orders by key; other is taken to be a MeuItem.
    int compara(const Item<short>* other) const override;
    void alteraChave(short chave) override;
    short recuperaChave() const override;
    std::string toString() const override;

    int tamanho();  // bytes an item takes on a file
    void leArq(FILE* arq);
    void gravaArq(FILE* arq) const;

private:
    short chave;
};
}

#endif
