/*
 * Stores a run's two bounds as given, without checking their order.
 */
#include "keys/partitionlength.h"

PartitionLength::PartitionLength() {}

PartitionLength::PartitionLength(uint32_t begin, uint32_t end) : begin(begin), end(end) {}
