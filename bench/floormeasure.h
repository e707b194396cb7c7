#ifndef SORTBENCH_FLOORMEASURE_H
#define SORTBENCH_FLOORMEASURE_H

#include <cstddef>

#include "bench/benchoptions.h"
#include "bench/timedpart.h"

// The floor of the out-of-cache mode: one pass that reads the key file and
// writes a copy, in large blocks, synced; no sort can move its data to and
// from storage in less.
//
// Errors: a file that cannot be opened, written or synced fails the bench
// (Bench::fail).
namespace Bench
{
// The block of the floor's copy: large enough that the calls cost nothing
// next to the transfers.
const size_t FLOOR_BLOCK_BYTES = 4 << 20;

PartFigures runFloor(const Options& options);
}

#endif
