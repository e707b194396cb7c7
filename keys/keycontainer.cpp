#include "keys/keycontainer.h"

namespace
{
// Mark in bit 16 above the key shifted to unsigned: one integer compare
// gives the container order.
inline uint32_t rank(const KeyContainer& container)
{
    return (uint32_t(container.isMarked) << 16) | uint32_t(uint16_t(container.key.getKey() ^ int16_t(0x8000)));
}
}

KeyContainer::KeyContainer() {}

KeyContainer::KeyContainer(Key keyHeld, bool isMarkedNow) : key(keyHeld), isMarked(isMarkedNow), iFile(0) {}

KeyContainer::KeyContainer(Key keyHeld, bool isMarkedNow, uint8_t iFromFile)
    : key(keyHeld), isMarked(isMarkedNow), iFile(iFromFile)
{
}

bool LessContainerKey::operator()(KeyContainer key0, KeyContainer key1) const
{
    return rank(key0) < rank(key1);
}

bool LessHeapContainerKey::operator()(const KeyContainer& key0, const KeyContainer& key1) const
{
    return rank(key0) > rank(key1);
}
