#ifndef SORTBENCH_REFERENCEHEAP_H
#define SORTBENCH_REFERENCEHEAP_H

#include <cstddef>
#include <vector>

#include "keys/keycontainer.h"

// Replacement selection's heap as the textbook lays it out: KeyContainers
// under LessHeapContainerKey, whose front is the least unmarked key,
// HEAP_ARITY children per node, a group of descendants two levels down
// fetched ahead. The sorters step the denser heaps of sorters/steppedheap.h
// and sorters/mergeheap.h; this one is the yardstick that the tests and
// sortbench-heap-step hold them against.
namespace ReplacementSelection
{
// Children per heap node: children of node i are i * HEAP_ARITY + 1 up to
// i * HEAP_ARITY + HEAP_ARITY; the front is node 0.
const size_t HEAP_ARITY = 4;

// Orders keyHeap as a heap under LessHeapContainerKey (HEAP_ARITY children
// per node).
void makeHeap(std::vector<KeyContainer>& keyHeap, bool isPumping);

// Replaces the heap's front by container (one pop and one push).
void replaceFront(std::vector<KeyContainer>& keyHeap, const KeyContainer& container);

// Ends a run whose heap is all marked: clears every mark; the heap stays
// valid because its order then depends on the key alone.
void clearMarks(std::vector<KeyContainer>& keyHeap, bool isPumping);
}

#endif
