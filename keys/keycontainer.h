#ifndef SORTBENCH_KEYCONTAINER_H
#define SORTBENCH_KEYCONTAINER_H

#include <cstdint>

#include "keys/key.h"

// One key with what a replacement-selection step keeps beside it: its mark
// (it belongs to the next run) and the work file it was read from (0 where
// nobody tracks it).
class KeyContainer
{
public:
    KeyContainer();  // a scratch container: fields unset until assigned
    KeyContainer(Key key, bool isMarked);
    KeyContainer(Key key, bool isMarked, uint8_t iFile);
    ~KeyContainer() = default;

    Key key;
    bool isMarked;
    uint8_t iFile;
};

// The container order: every unmarked container before every marked one,
// ascending signed key within each group; iFile takes no part.
struct LessContainerKey
{
    bool operator()(KeyContainer key0, KeyContainer key1) const;
};

// The exact reverse of the container order, for the standard heap
// operations: the heap's front is the least unmarked key, or the least
// marked key when every container is marked.
struct LessHeapContainerKey
{
    bool operator()(const KeyContainer& key0, const KeyContainer& key1) const;
};

#endif
