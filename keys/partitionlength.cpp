/*
 * Stores a run's two bounds just as they are given.
 */
#include "keys/partitionlength.h"

PartitionLength::PartitionLength() {}

PartitionLength::PartitionLength(uint32_t uBegin, uint32_t uEnd) : begin(uBegin), end(uEnd) {}
