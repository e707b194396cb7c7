#include "checksort.h"

#include <vector>

CheckSort::CheckSort() {}

bool CheckSort::isSorted(const char* sFileName, uint32_t uKeyQuantity)
{
    std::queue<key_type, std::deque<key_type> > aKey;
    // Read-only: checking must neither create the file nor need write access.
    std::fstream file(sFileName, std::ios::in | std::ios::binary);
    key_type key0 = 0;
    key_type key1 = 0;
    uint32_t uKeyCount = 0;
    bool isKeyTaken = false;

    while (uKeyCount < uKeyQuantity)
    {
        if (aKey.size() < 2)
        {
            FiletoQueue(aKey, file);
            if (aKey.size() < 2)
                break;
        }
        const key_type previousKey1 = key1;
        key0 = aKey.front();
        aKey.pop();
        ++uKeyCount;
        key1 = aKey.front();
        aKey.pop();
        ++uKeyCount;
        if ((isKeyTaken && key0 < previousKey1) || key1 < key0)
        {
            file.close();
            return false;
        }
        isKeyTaken = true;
    }
    // The key after the last pair may already be queued: look at it too.
    if (!aKey.empty() && isKeyTaken && aKey.front() < key1)
    {
        file.close();
        return false;
    }
    file.close();
    return true;
}

// Tops the queue up to QUEUE_CAPACITY keys with one block read. A trailing
// odd byte is dropped; once a read has failed, later calls queue nothing.
void CheckSort::FiletoQueue(std::queue<key_type, std::deque<key_type> >& aKey, std::fstream& file)
{
    if (aKey.size() >= QUEUE_CAPACITY || !file)
        return;
    std::vector<key_type> aBlock(QUEUE_CAPACITY - aKey.size());
    file.read(reinterpret_cast<char*>(aBlock.data()), std::streamsize(aBlock.size() * sizeof(key_type)));
    const size_t uKeysRead = size_t(file.gcount()) / sizeof(key_type);
    for (size_t i = 0; i < uKeysRead; ++i)
        aKey.push(aBlock[i]);
}
