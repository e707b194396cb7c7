// The reference module's external quicksort, called through its header and
// through the (char*, short) constructor alone, as an outside caller would.
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

#include "keyfiles/keyfile.h"
#include "outsidecaller.h"
#include "reference/quicksortexterno.h"
#include "testfiles.h"

class QuicksortExternoTest : public WorkingDirectoryTest
{
protected:
    void sortAndCheck(const std::vector<int16_t>& aKey, short tamArea)
    {
        writeFile("items.bin", aKey);
        cap4_ordenacaoexterna::QuicksortExterno sorter("items.bin", tamArea);
        sorter.quicksortExterno(1, short(aKey.size()));
        sorter.fechaArquivos();
        EXPECT_EQ(readFile("items.bin"), sortedPrefix(aKey, aKey.size()));
    }
};

TEST_F(QuicksortExternoTest, SortsAsStdSortDoes)
{
    sortAndCheck({42}, 3);
    sortAndCheck({3, -1, 2}, 4);                         // fits the area: one step
    sortAndCheck(std::vector<int16_t>(50, 6), 3);        // all equal
    sortAndCheck({32767, -32768, 0, 32767, -32768}, 2);  // extremes
    std::vector<int16_t> aDescending(300);
    for (size_t i = 0; i < aDescending.size(); ++i)
        aDescending[i] = int16_t(300 - int(i));
    sortAndCheck(aDescending, 2);
    for (uint64_t uSeed = 1; uSeed <= 12; ++uSeed)
    {
        const size_t uCount = size_t(uSeed * 97 % 2000);
        sortAndCheck(KeyFile::makeKeys(uCount, KeyFile::Distribution::Random, uSeed), short(2 + uSeed * 3));
    }
}

TEST_F(QuicksortExternoTest, SortsOnlyTheStretchAskedFor)
{
    const std::vector<int16_t> aKey = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    writeFile("items.bin", aKey);
    cap4_ordenacaoexterna::QuicksortExterno sorter("items.bin", 3);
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
    EXPECT_THROW(sorter.quicksortExterno(1, 32767), std::out_of_range);
    EXPECT_THROW(sorter.quicksortExterno(0, 2), std::out_of_range);
    sorter.fechaArquivos();
    sorter.fechaArquivos();  // closing twice is harmless
    EXPECT_EQ(readFile("items.bin"), (std::vector<int16_t>{3, 2, 1}));

    // A file that does not exist: nothing happens, nothing is created.
    cap4_ordenacaoexterna::QuicksortExterno missing("missing.bin", 3);
    missing.quicksortExterno(1, 10);
    missing.fechaArquivos();
    EXPECT_FALSE(exists("missing.bin"));
}

class OutsideCallerTest : public WorkingDirectoryTest
{
};

// A caller compiled against the (char*, short) constructor alone links
// against the module and sorts.
TEST_F(OutsideCallerTest, ACallerOfTheCharPointerConstructorLinksAndSorts)
{
    const std::vector<int16_t> aKey = KeyFile::makeKeys(500, KeyFile::Distribution::Random, 12);
    writeFile("items.bin", aKey);
    char sName[] = "items.bin";
    sortAsAnOutsideCaller(sName, 20, short(aKey.size()));
    EXPECT_EQ(readFile("items.bin"), sortedPrefix(aKey, aKey.size()));
}
