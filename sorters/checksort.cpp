#include "sorters/checksort.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "keys/keyblock.h"
#include "runtime/sortfailure.h"

CheckSort::CheckSort() {}

bool CheckSort::isSorted(const char* sFileName, uint32_t uKeyQuantity)
{
    return firstOutOfOrder(sFileName, uKeyQuantity) < 0;
}

int64_t CheckSort::firstOutOfOrder(const char* sFileName, uint64_t uKeyQuantity)
{
    std::queue<key_type, std::deque<key_type> > aKey;
    // Read-only: checking must neither create the file nor need write access.
    errno = 0;
    std::fstream file(sFileName, std::ios::in | std::ios::binary);
    if (!file.is_open())
        throwStreamFailure(file, std::string("cannot open ") + sFileName);
    uint64_t uKeyCount = 0;
    key_type previousKey = 0;
    while (uKeyCount < uKeyQuantity)
    {
        if (aKey.empty())
        {
            FiletoQueue(aKey, file, uKeyQuantity - uKeyCount, sFileName);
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
// after the end of the file later calls queue nothing. A read that fails
// throws: keys that could not be read are not keys in order.
void CheckSort::FiletoQueue(std::queue<key_type, std::deque<key_type> >& aKey, std::fstream& file, uint64_t uKeysLeft,
                            const char* sFileName)
{
    if (aKey.size() >= QUEUE_CAPACITY || !file)
        return;
    std::vector<key_type> aBlock(size_t(std::min<uint64_t>(QUEUE_CAPACITY - aKey.size(), uKeysLeft)));
    errno = 0;
    const size_t uKeysRead = readKeyBlock(file, aBlock.data(), aBlock.size());
    if (file.bad())
        throwStreamFailure(file, std::string("cannot read ") + sFileName);
    for (size_t i = 0; i < uKeysRead; ++i)
        aKey.push(aBlock[i]);
}
