/*
 * Copies the run lengths by value, so changing one table leaves its copy alone.
 */
#include "keys/partitiontable.h"

PartitionTable::PartitionTable() {}

PartitionTable::PartitionTable(const PartitionTable& other) : aPartitionSize(other.aPartitionSize) {}

PartitionTable& PartitionTable::operator=(const PartitionTable& other)
{
    aPartitionSize = other.aPartitionSize;
    return *this;
}

PartitionTable::~PartitionTable() {}
