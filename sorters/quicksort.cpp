#include "quicksort.h"

#include <algorithm>

#include "../buffers/buffer.h"
#include "../buffers/reversebuffer.h"
#include "eventpump.h"
#include "workfiles.h"

Quicksort::Quicksort() : uKeyQuantity(0), uMemorySize(0), uBufferSize(0) {}

uint32_t Quicksort::AreaCapacity(uint32_t uMemorySize, uint32_t uBufferSize)
{
    const int64_t iCapacity = (int64_t(uMemorySize) - int64_t(uBufferSize)) / 24;
    return iCapacity < 2 ? 2 : uint32_t(iCapacity);
}

uint32_t Quicksort::BufferCapacity(uint32_t uBufferSize)
{
    uint32_t uCapacity = uBufferSize;
    if (uCapacity > 3)
    {
        uCapacity /= 4;
        if (uCapacity > 2)
            uCapacity /= 2;
    }
    return std::max<uint32_t>(uCapacity, 1);
}

void Quicksort::Sort(const char* sFileName, uint32_t uKeyQuantity, uint32_t uMemorySize, uint32_t uBufferSize)
{
    this->uKeyQuantity = WorkFiles::availableKeys(sFileName, uKeyQuantity);
    this->uMemorySize = AreaCapacity(uMemorySize, uBufferSize);
    this->uBufferSize = BufferCapacity(uBufferSize);

    const std::ios::openmode mode = std::ios::in | std::ios::out | std::ios::binary;
    std::fstream lowerReadFile(sFileName, mode);
    std::fstream lowerWriteFile(sFileName, mode);
    std::fstream upperFile(sFileName, mode);
    EventPump::pumpEvents();
    // A file that cannot be opened for writing is left alone.
    if (lowerReadFile.is_open() && lowerWriteFile.is_open() && upperFile.is_open())
        Run(lowerReadFile, lowerWriteFile, upperFile, 0, int_fast32_t(this->uKeyQuantity) - 1);
    lowerWriteFile.close();
    upperFile.close();
    lowerReadFile.close();
}

// Sorts left..right. The smaller piece is sorted first by a recursive call
// and the larger one by the loop, so the depth stays logarithmic.
void Quicksort::Run(std::fstream& lowerReadFile, std::fstream& lowerWriteFile, std::fstream& upperFile,
                    int_fast32_t left, int_fast32_t right)
{
    for (;;)
    {
        EventPump::pumpEvents();
        if (right - left <= 0)
            return;
        const std::pair<int_fast32_t, int_fast32_t> bounds = Partition(lowerReadFile, lowerWriteFile, upperFile, left, right);
        const int_fast32_t i = bounds.first;
        const int_fast32_t j = bounds.second;
        if (i - left < right - j)
        {
            Run(lowerReadFile, lowerWriteFile, upperFile, left, i);
            left = j;
        }
        else
        {
            Run(lowerReadFile, lowerWriteFile, upperFile, j, right);
            right = i;
        }
    }
}

// One partition step over left..right. Afterwards i + 1 .. j - 1 hold their
// final keys, every key in left..i is no greater and every key in j..right
// no smaller. Keys strictly outside the band [lowerLimit, upperLimit] go
// straight to their end; the others pass through the area, which hands its
// least or greatest key to the end that has received fewer keys.
std::pair<int_fast32_t, int_fast32_t> Quicksort::Partition(std::fstream& lowerReadFile, std::fstream& lowerWriteFile,
                                                           std::fstream& upperFile, int_fast32_t left,
                                                           int_fast32_t right)
{
    int_fast32_t lowerRead = left;
    int_fast32_t lowerWrite = left;
    int_fast32_t upperRead = right;
    int_fast32_t upperWrite = right;
    Key lowerLimit(-32768);
    Key upperLimit(32767);
    int_fast32_t i = left - 1;
    int_fast32_t j = right + 1;
    bool isReadEnd = true;
    Key auxKey(0);

    lowerReadFile.clear();
    lowerReadFile.seekg(std::streamoff(left) * 2);
    lowerWriteFile.clear();
    lowerWriteFile.seekp(std::streamoff(left) * 2);
    // Declared so that they are destroyed upper writer first, lower reader last.
    Buffer lowerReadBuffer(&lowerReadFile, uBufferSize);
    Buffer lowerWriteBuffer(&lowerWriteFile, uBufferSize);
    ReverseBuffer upperReadBuffer(&upperFile, uint_fast32_t(right), uBufferSize);
    ReverseBuffer upperWriteBuffer(&upperFile, uint_fast32_t(right), uBufferSize);

    auto readEnd = [&](bool isUpper) {
        if (isUpper)
        {
            upperReadBuffer.read(auxKey);
            --upperRead;
            isReadEnd = false;
        }
        else
        {
            lowerReadBuffer.read(auxKey);
            ++lowerRead;
            isReadEnd = true;
        }
    };

    while (lowerRead <= upperRead)
    {
        if (aKey.size() < uMemorySize - 1)
        {
            readEnd(isReadEnd);
            aKey.insert(auxKey);
            EventPump::pumpEvents();
            continue;
        }
        // Read where a free, already-read position must be made first.
        if (upperRead == upperWrite)
            readEnd(true);
        else if (lowerRead == lowerWrite)
            readEnd(false);
        else
            readEnd(isReadEnd);
        EventPump::pumpEvents();

        if (upperLimit.getKey() < auxKey.getKey())
        {
            upperWriteBuffer.write(auxKey);
            j = upperWrite;
            --upperWrite;
            EventPump::pumpEvents();
        }
        else if (auxKey.getKey() < lowerLimit.getKey())
        {
            lowerWriteBuffer.write(auxKey);
            i = lowerWrite;
            ++lowerWrite;
            EventPump::pumpEvents();
        }
        else
        {
            aKey.insert(auxKey);
            EventPump::pumpEvents();
            if (lowerWrite - left < right - upperWrite)
            {
                auxKey = ExtractMinorKey(aKey);
                lowerWriteBuffer.write(auxKey);
                lowerLimit = auxKey;
                ++lowerWrite;
            }
            else
            {
                auxKey = ExtractGreaterKey(aKey);
                upperWriteBuffer.write(auxKey);
                upperLimit = auxKey;
                --upperWrite;
            }
            EventPump::pumpEvents();
        }
    }
    // The area holds exactly the keys for lowerWrite .. upperWrite.
    while (lowerWrite <= upperWrite && !aKey.empty())
    {
        lowerWriteBuffer.write(ExtractMinorKey(aKey));
        ++lowerWrite;
        EventPump::pumpEvents();
    }
    return std::make_pair(i, j);
}

Key Quicksort::ExtractMinorKey(KeyArea& aKey)
{
    return aKey.extractLeast();
}

Key Quicksort::ExtractGreaterKey(KeyArea& aKey)
{
    return aKey.extractGreatest();
}
