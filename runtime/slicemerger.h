#ifndef SORTBENCH_SLICEMERGER_H
#define SORTBENCH_SLICEMERGER_H

#include <cstddef>
#include <vector>

namespace ParallelSort
{
// Hands out the elements of sorted slices in merged order (of equals, the
// earlier slice's first). The vector must outlive the merger.
template <typename T, typename Less>
class SliceMerger
{
public:
    SliceMerger(const std::vector<T>& aItem, const std::vector<size_t>& aBound, Less isLess)
        : aItem(aItem), aHead(aBound.begin(), aBound.end() - 1), aEnd(aBound.begin() + 1, aBound.end()), isLess(isLess)
    {
    }

    bool next(T& item)
    {
        size_t iLeast = aHead.size();
        for (size_t i = 0; i < aHead.size(); ++i)
        {
            if (aHead[i] < aEnd[i] && (iLeast == aHead.size() || isLess(aItem[aHead[i]], aItem[aHead[iLeast]])))
                iLeast = i;
        }
        if (iLeast == aHead.size())
            return false;
        item = aItem[aHead[iLeast]++];
        return true;
    }

private:
    const std::vector<T>& aItem;
    std::vector<size_t> aHead;
    std::vector<size_t> aEnd;
    Less isLess;
};
}

#endif
