#ifndef SORTBENCH_PARTITIONTABLE_H
#define SORTBENCH_PARTITIONTABLE_H

#include <cstdint>
#include <deque>

// The lengths, in keys, of the runs on one work file, in file order: the
// front is the first run not yet consumed, the back the run being written.
class PartitionTable
{
public:
    PartitionTable();
    PartitionTable(const PartitionTable& other);
    PartitionTable& operator=(const PartitionTable& other);
    ~PartitionTable();

    std::deque<uint32_t> aPartitionSize;
};

#endif
