// The reference module's item: its text, its size, its order, and its two
// bytes in a file.
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

#include "reference/meuitem.h"
#include "testfiles.h"

using cap4::MeuItem;

class MeuItemTest : public WorkingDirectoryTest
{
};

TEST_F(MeuItemTest, ShowsItsKeyComparesAndTravelsThroughAFileAsTwoBytes)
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
    std::rewind(file);
    MeuItem read(0);
    read.leArq(file);
    std::fclose(file);
    EXPECT_EQ(read.recuperaChave(), -32768);
    EXPECT_EQ(readBytes("item.bin"), (std::vector<unsigned char>{0x00, 0x80}));
}
