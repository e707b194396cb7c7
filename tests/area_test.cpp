// The reference module's area: items kept in ascending order, taken from
// either end, with its own messages for misuse.
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

#include "reference/area.h"
#include "reference/meuitem.h"
#include "testfiles.h"

using cap3_arranjo::Area;
using cap4::Item;
using cap4::MeuItem;

namespace
{
// Keys of the items taken out, from the front or from the back.
std::vector<short> drain(Area<short>& area, bool isFromFront)
{
    std::vector<short> aKey;
    // Looping on numItens stops before a removal from an empty area, which would throw.
    while (area.numItens > 0)
    {
        Item<short>* item = isFromFront ? area.retiraPrimeiro() : area.retiraUltimo();
        aKey.push_back(item->recuperaChave());
        // An item taken out belongs to the caller, so it is deleted once its key is copied.
        delete item;
    }
    return aKey;
}

void insert(Area<short>& area, std::initializer_list<short> aKey)
{
    for (short key : aKey)
        area.insereItens(new MeuItem(key));
}
}

TEST(Area, KeepsItemsInAscendingOrderFromBothEnds)
{
    Area<short> area(4);
    insert(area, {5, 3, 8, 3});
    EXPECT_EQ(drain(area, true), (std::vector<short>{3, 3, 5, 8}));
    // The same four cells are filled again, which works only if the first drain gave all of them
    // back.
    insert(area, {5, 3, 8, 3});
    EXPECT_EQ(drain(area, false), (std::vector<short>{8, 5, 3, 3}));
}

TEST(Area, EqualItemsGoAfterTheHeadAndBeforeLaterEquals)
{
    Area<short> area(5);
    MeuItem* head = new MeuItem(1);
    MeuItem* older = new MeuItem(4);
    MeuItem* newer = new MeuItem(4);
    MeuItem* headTwin = new MeuItem(1);
    area.insereItens(head);
    area.insereItens(older);
    area.insereItens(newer);
    area.insereItens(headTwin);
    // Pointers are compared because the keys alone, 1, 1, 4, 4, cannot tell equal items apart. The
    // list grows as head, then head older, then head newer older, and headTwin, equal to the head,
    // goes in right behind it.
    EXPECT_EQ(area.retiraPrimeiro(), head);
    EXPECT_EQ(area.retiraPrimeiro(), headTwin);
    EXPECT_EQ(area.retiraPrimeiro(), newer);
    EXPECT_EQ(area.retiraPrimeiro(), older);
    delete head;
    delete headTwin;
    delete newer;
    delete older;
}

TEST(Area, MisuseThrowsWithItsMessageAndChangesNothing)
{
    Area<short> area(4);
    insert(area, {5, 3, 8, 3});
    // This item lives on the stack, so both insertions must be refused: an area that kept it would
    // later destroy it.
    MeuItem extra(1);
    EXPECT_EQ(messageOf([&] { area.insereItens(&extra); }), "Erro: Tentativa de insercao em Area cheia");
    EXPECT_EQ(area.numItens, 4);
    drain(area, true);
    EXPECT_EQ(messageOf([&] { area.retiraPrimeiro(); }), "Erro: Area vazia");
    EXPECT_EQ(messageOf([&] { area.retiraUltimo(); }), "Erro: Area vazia");
    // With no cells, an area is full while it is still empty.
    Area<short> none(0);
    EXPECT_EQ(messageOf([&] { none.insereItens(&extra); }), "Erro: Tentativa de insercao em Area cheia");
}

TEST(Area, FreeListRecoversEveryCell)
{
    Area<short> area(6);
    // Six items fill all six cells in each round, so a cell lost by a removal at either end would
    // make a later insertion throw.
    for (int round = 0; round < 3; ++round)
    {
        insert(area, {9, -2, 7, 0, 4, 4});
        std::vector<short> aKey;
        // Taking ends in turn from -2, 0, 4, 4, 7, 9 gives -2, 9, 0, 7, 4, 4, and the last item
        // leaves by the back.
        for (bool isFront = true; area.numItens > 0; isFront = !isFront)
        {
            Item<short>* item = isFront ? area.retiraPrimeiro() : area.retiraUltimo();
            aKey.push_back(item->recuperaChave());
            delete item;
        }
        EXPECT_EQ(aKey, (std::vector<short>{-2, 9, 0, 7, 4, 4}));
    }
    insert(area, {1, 2, 3, 4, 5, 6});  // every cell free again; the area destroys them
    EXPECT_EQ(area.numItens, 6);
}
