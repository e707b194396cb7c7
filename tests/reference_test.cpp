/*
 * Checks the reference module from its parts up: the bounded, ordered Area, then a MeuItem and its
 * bytes on disk, then the external quicksort that sorts a stretch of a file in place. Items are
 * heap objects that change owner: insert hands them to the area, and whoever takes one out deletes
 * it. The sorting tests write items.bin, sort it, close the sorter's files and only then read the
 * result back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

#include "keyfiles/keyfile.h"
#include "reference/area.h"
#include "reference/meuitem.h"
#include "reference/quicksortexterno.h"
#include "documentedcaller.h"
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
    while (area.numItens > 0)
    {
        // Taking an item out lowers numItens, which ends the loop, and makes the caller its owner,
        // so it is deleted once its key is copied.
        Item<short>* item = isFromFront ? area.retiraPrimeiro() : area.retiraUltimo();
        aKey.push_back(item->recuperaChave());
        delete item;
    }
    return aKey;
}

void insert(Area<short>& area, std::initializer_list<short> aKey)
{
    for (short key : aKey)
        area.insereItens(new MeuItem(key));
}

// Gives an empty string when nothing is thrown, so a missing error fails the comparison. An
// exception not derived from std::logic_error passes through and fails the test.
std::string messageOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::logic_error& error)
    {
        return error.what();
    }
    return "";
}
}

TEST(Area, KeepsItemsInAscendingOrderFromBothEnds)
{
    Area<short> area(4);
    insert(area, {5, 3, 8, 3});
    EXPECT_EQ(drain(area, true), (std::vector<short>{3, 3, 5, 8}));
    insert(area, {5, 3, 8, 3});
    EXPECT_EQ(drain(area, false), (std::vector<short>{8, 5, 3, 3}));
}

TEST(Area, EqualItemsGoAfterTheHeadAndBeforeLaterEquals)
{
    Area<short> area(5);
    // Pointers are compared below, as keys cannot tell equal items apart. The second 4 goes before
    // the first, but the second 1 goes after the head: head, headTwin, newer, older.
    MeuItem* head = new MeuItem(1);
    MeuItem* older = new MeuItem(4);
    MeuItem* newer = new MeuItem(4);
    MeuItem* headTwin = new MeuItem(1);
    area.insereItens(head);
    area.insereItens(older);
    area.insereItens(newer);
    area.insereItens(headTwin);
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
    // Lives on the stack, so no area may end up holding it: an area destroys the items left in it.
    // Both inserts of it must be refused.
    MeuItem extra(1);
    EXPECT_EQ(messageOf([&] { area.insereItens(&extra); }), "Erro: Tentativa de insercao em Area cheia");
    EXPECT_EQ(area.numItens, 4);
    drain(area, true);
    EXPECT_EQ(messageOf([&] { area.retiraPrimeiro(); }), "Erro: Area vazia");
    EXPECT_EQ(messageOf([&] { area.retiraUltimo(); }), "Erro: Area vazia");
    Area<short> none(0);
    EXPECT_EQ(messageOf([&] { none.insereItens(&extra); }), "Erro: Tentativa de insercao em Area cheia");
}

TEST(Area, FreeListRecoversEveryCell)
{
    Area<short> area(6);
    for (int round = 0; round < 3; ++round)
    {
        // Six items fill the area, so a cell not given back in one round would leave the next
        // without room.
        insert(area, {9, -2, 7, 0, 4, 4});
        std::vector<short> aKey;
        for (bool isFront = true; area.numItens > 0; isFront = !isFront)
        {
            Item<short>* item = isFront ? area.retiraPrimeiro() : area.retiraUltimo();
            aKey.push_back(item->recuperaChave());
            delete item;
        }
        // In order the keys are -2, 0, 4, 4, 7, 9; front and back in turn give -2, 9, 0, 7, 4, 4.
        EXPECT_EQ(aKey, (std::vector<short>{-2, 9, 0, 7, 4, 4}));
    }
    insert(area, {1, 2, 3, 4, 5, 6});  // every cell free again; the area destroys them
    EXPECT_EQ(area.numItens, 6);
}

class MeuItemTest : public WorkingDirectoryTest
{
};

TEST_F(MeuItemTest, TextSizeAndFileRoundTrip)
{
    MeuItem item(-32768);
    EXPECT_EQ(item.toString(), "-32768");
    EXPECT_EQ(item.tamanho(), 2);
    MeuItem other(7);
    EXPECT_LT(item.compara(&other), 0);
    EXPECT_GT(other.compara(&item), 0);
    EXPECT_EQ(other.compara(&other), 0);
    FILE* file = std::fopen("item.bin", "w+b");
    ASSERT_NE(file, nullptr);
    item.gravaArq(file);
    // C requires a positioning call between writing and reading on one stream.
    std::rewind(file);
    MeuItem read(0);
    read.leArq(file);
    std::fclose(file);
    EXPECT_EQ(read.recuperaChave(), -32768);
    // -32768 is 0x8000 in 16 bits, stored low byte first.
    EXPECT_EQ(readBytes("item.bin"), (std::vector<unsigned char>{0x00, 0x80}));
}

class QuicksortExternoTest : public WorkingDirectoryTest
{
protected:
    void sortAndCheck(const std::vector<int16_t>& aKey, short tamArea)
    {
        writeFile("items.bin", aKey);
        cap4_ordenacaoexterna::QuicksortExterno sorter("items.bin", tamArea);
        // Positions count from 1 and include both ends; as they are shorts, aKey may hold at most
        // 32767 keys.
        sorter.quicksortExterno(1, short(aKey.size()));
        sorter.fechaArquivos();
        EXPECT_EQ(readFile("items.bin"), sortedPrefix(aKey, aKey.size()));
    }
};

TEST_F(QuicksortExternoTest, SortsAgainstStdSort)
{
    sortAndCheck({42}, 3);
    sortAndCheck({3, -1, 2}, 4);                       // fits the area: one step
    sortAndCheck(std::vector<int16_t>(50, 6), 3);      // all equal
    sortAndCheck({32767, -32768, 0, 32767, -32768}, 2);  // extremes
    std::vector<int16_t> aDescending(300);
    for (size_t i = 0; i < aDescending.size(); ++i)
        aDescending[i] = int16_t(300 - int(i));
    // Two is the smallest area that sorts; MisuseFailsCleanly shows 1 being refused.
    sortAndCheck(aDescending, 2);
    for (uint64_t uSeed = 1; uSeed <= 12; ++uSeed)
    {
        // Seeds 1 to 12 give 97 to 1164 keys and areas of 5 to 38, so no file here fits its area.
        const size_t uCount = size_t(uSeed * 97 % 2000);
        sortAndCheck(KeyFile::makeKeys(uCount, KeyFile::Distribution::Random, uSeed), short(2 + uSeed * 3));
    }
}

TEST_F(QuicksortExternoTest, SortsOnlyTheStretchAskedFor)
{
    const std::vector<int16_t> aKey = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    writeFile("items.bin", aKey);
    cap4_ordenacaoexterna::QuicksortExterno sorter("items.bin", 3);
    // Positions 3 to 7 hold 7, 6, 5, 4, 3 and come out ascending; the two keys on either side stay
    // put.
    sorter.quicksortExterno(3, 7);
    sorter.quicksortExterno(2, 2);  // a single item: nothing is read or written
    sorter.fechaArquivos();
    EXPECT_EQ(readFile("items.bin"), (std::vector<int16_t>{9, 8, 3, 4, 5, 6, 7, 2, 1}));
}

TEST_F(QuicksortExternoTest, MisuseFailsCleanly)
{
    writeFile("items.bin", {3, 2, 1});
    for (short tamArea : {short(0), short(1), short(-4)})
    {
        cap4_ordenacaoexterna::QuicksortExterno sorter("items.bin", tamArea);
        EXPECT_EQ(messageOf([&] { sorter.quicksortExterno(1, 3); }), "Erro: Tentativa de insercao em Area cheia");
        sorter.fechaArquivos();
    }
    cap4_ordenacaoexterna::QuicksortExterno sorter("items.bin", 3);
    // The file has positions 1 to 3, so 32767 lies past its end and 0 before its start.
    EXPECT_THROW(sorter.quicksortExterno(1, 32767), std::out_of_range);
    EXPECT_THROW(sorter.quicksortExterno(0, 2), std::out_of_range);
    sorter.fechaArquivos();
    sorter.fechaArquivos();  // closing twice is harmless
    EXPECT_EQ(readFile("items.bin"), (std::vector<int16_t>{3, 2, 1}));

    // A file that does not exist: nothing happens, nothing is created.
    cap4_ordenacaoexterna::QuicksortExterno missing("missing.bin", 3);
    // Unlike a range past the end of an existing file, this must return without throwing.
    missing.quicksortExterno(1, 10);
    missing.fechaArquivos();
    EXPECT_FALSE(exists("missing.bin"));
}

class DocumentedInterfaceTest : public WorkingDirectoryTest
{
};

// A caller compiled against the (char*, short) constructor alone links
// against the module and sorts.
TEST_F(DocumentedInterfaceTest, CallerOfTheCharPointerConstructorLinksAndSorts)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(500, KeyFile::Distribution::Random, 12);
    writeFile("items.bin", aKey);
    char sName[] = "items.bin";
    sortWithTheDocumentedInterface(sName, 20, short(aKey.size()));
    EXPECT_EQ(readFile("items.bin"), sortedPrefix(aKey, aKey.size()));
}
