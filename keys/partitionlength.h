#ifndef SORTBENCH_PARTITIONLENGTH_H
#define SORTBENCH_PARTITIONLENGTH_H

#include <cstdint>

// The bounds of one run on a key file, in key positions: the half-open
// range begin .. end.
class PartitionLength
{
public:
    PartitionLength();  // sets nothing
    PartitionLength(uint32_t begin, uint32_t end);

    uint32_t begin;
    uint32_t end;
};

#endif
