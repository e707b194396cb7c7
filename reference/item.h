#ifndef SORTBENCH_ITEM_H
#define SORTBENCH_ITEM_H

#include <string>

namespace cap4
{
// An item of the reference external quicksort: something with a key that
// can be ordered against another item and shown as text.
template <typename T>
class Item
{
public:
    // Negative, zero or positive as this item goes before, with or after other.
    virtual int compara(const Item<T>* other) const = 0;
    virtual void alteraChave(T chave) = 0;
    virtual T recuperaChave() const = 0;
    virtual std::string toString() const = 0;
    virtual ~Item() {}
};
}

#endif
