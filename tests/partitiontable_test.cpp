// The run lengths of one work file. The sorters keep their tables in
// vectors, which copy them as they grow: a copy shares nothing with the
// table it came from.
#include <deque>
#include <gtest/gtest.h>

#include "keys/partitiontable.h"

TEST(PartitionTable, ACopyOrAnAssignedTableKeepsItsOwnRunLengths)
{
    PartitionTable table;
    table.aPartitionSize.push_back(4);
    PartitionTable copy(table);
    copy.aPartitionSize.push_back(0);
    ++copy.aPartitionSize.front();
    EXPECT_EQ(table.aPartitionSize, std::deque<uint32_t>{4});
    PartitionTable assigned;
    assigned = copy;
    copy.aPartitionSize.clear();
    EXPECT_EQ(assigned.aPartitionSize, (std::deque<uint32_t>{5, 0}));
}
