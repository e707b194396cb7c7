#include "sorters/checksort.h"

#include <algorithm>
#include <vector>

#include "keys/keyblock.h"

CheckSort::CheckSort() {}

bool CheckSort::isSorted(const char* sFileName, uint32_t uKeyQuantity)
{
    return firstOutOfOrder(sFileName, uKeyQuantity) < 0;
}

int64_t CheckSort::firstOutOfOrder(const char* sFileName, uint64_t uKeyQuantity)
{
    std::queue<key_type, std::deque<key_type> > aKey;
    // Read-only: checking must neither create the file nor need write access.
    std::fstream file(sFileName, std::ios::in | std::ios::binary);
    uint64_t uKeyCount = 0;
    key_type previousKey = 0;
    while (uKeyCount < uKeyQuantity)
    {
        if (aKey.empty())
        {
            FiletoQueue(aKey, file, uKeyQuantity - uKeyCount);
            if (aKey.empty())
                break;  // the file holds fewer keys
        }
        const key_type key = aKey.front();
        aKey.pop();
        if (uKeyCount > 0 && key < previousKey)
            return int64_t(uKeyCount);
        previousKey = key;
        ++uKeyCount;
    }
    return -1;
}

// Tops the queue up with one block read of at most QUEUE_CAPACITY keys, and
// never more than are still to be examined. A trailing odd byte is dropped;
// once a read has failed, later calls queue nothing.
void CheckSort::FiletoQueue(std::queue<key_type, std::deque<key_type> >& aKey, std::fstream& file,
                            uint64_t uKeysLeft)
{
    if (aKey.size() >= QUEUE_CAPACITY || !file)
        return;
    std::vector<key_type> aBlock(size_t(std::min<uint64_t>(QUEUE_CAPACITY - aKey.size(), uKeysLeft)));
    const size_t uKeysRead = readKeyBlock(file, aBlock.data(), aBlock.size());
    for (size_t i = 0; i < uKeysRead; ++i)
        aKey.push(aBlock[i]);
}
