#ifndef SORTBENCH_AREA_H
#define SORTBENCH_AREA_H

#include <stdexcept>

#include "reference/item.h"

namespace cap3_arranjo
{
// A bounded area of items kept in ascending order: a doubly linked list
// threaded through a fixed array of cells, the free cells on a free list.
// Items inserted belong to the area until removed; destroying the area
// destroys the items it still holds. Misuse throws logic_error.
template <typename T>
class Area
{
public:
    explicit Area(int maxItens);
    ~Area();
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;

    void insereItens(cap4::Item<T>* item);
    cap4::Item<T>* retiraPrimeiro();  // the least item
    cap4::Item<T>* retiraUltimo();    // the greatest item

    int numItens;

private:
    struct Celula
    {
        cap4::Item<T>* item;
        int prox;  // next cell of the list, or next free cell
        int ant;   // previous cell of the list
    };

    Celula* celulas;
    int livre;     // first free cell
    int primeiro;  // cell of the least item, -1 before any
    int ultimo;    // cell of the greatest item, -1 before any
    int maxItens;
};

template <typename T>
Area<T>::Area(int capacidade)
    : numItens(0), celulas(new Celula[capacidade > 0 ? capacidade : 0]), livre(0), primeiro(-1), ultimo(-1),
      maxItens(capacidade > 0 ? capacidade : 0)
{
    for (int k = 0; k < this->maxItens; ++k)
    {
        celulas[k].item = nullptr;
        celulas[k].ant = -1;
        celulas[k].prox = k + 1;
    }
}

template <typename T>
Area<T>::~Area()
{
    for (int k = 0; k < maxItens; ++k)
        delete celulas[k].item;
    delete[] celulas;
}

template <typename T>
void Area<T>::insereItens(cap4::Item<T>* item)
{
    if (numItens == maxItens)
        throw std::logic_error("Erro: Tentativa de insercao em Area cheia");
    const int p = livre;
    livre = celulas[p].prox;
    celulas[p].item = item;
    ++numItens;
    if (numItens == 1)
    {
        primeiro = ultimo = p;
        celulas[p].prox = -1;
        celulas[p].ant = -1;
        return;
    }
    if (item->compara(celulas[primeiro].item) < 0)
    {
        celulas[p].ant = -1;
        celulas[p].prox = primeiro;
        celulas[primeiro].ant = p;
        primeiro = p;
        return;
    }
    // Pass every cell whose item is strictly less than the new one.
    int anterior = primeiro;
    int atual = celulas[primeiro].prox;
    while (atual != -1 && celulas[atual].item->compara(item) < 0)
    {
        anterior = atual;
        atual = celulas[atual].prox;
    }
    celulas[p].ant = anterior;
    celulas[p].prox = atual;
    celulas[anterior].prox = p;
    if (atual == -1)
        ultimo = p;
    else
        celulas[atual].ant = p;
}

template <typename T>
cap4::Item<T>* Area<T>::retiraPrimeiro()
{
    if (numItens == 0)
        throw std::logic_error("Erro: Area vazia");
    const int p = primeiro;
    cap4::Item<T>* item = celulas[p].item;
    const int s = celulas[p].prox;
    celulas[p].item = nullptr;
    celulas[p].prox = livre;
    livre = p;
    primeiro = s;
    if (s >= 0)
        celulas[s].ant = -1;
    --numItens;
    return item;
}

template <typename T>
cap4::Item<T>* Area<T>::retiraUltimo()
{
    if (numItens == 0)
        throw std::logic_error("Erro: Area vazia");
    const int p = ultimo;
    cap4::Item<T>* item = celulas[p].item;
    const int a = celulas[p].ant;
    celulas[p].item = nullptr;
    celulas[p].prox = livre;
    livre = p;
    ultimo = a;
    if (a >= 0)
        celulas[a].prox = -1;
    --numItens;
    return item;
}
}

#endif
