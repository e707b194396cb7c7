#ifndef SORTBENCH_SHAREDSTRETCH_H
#define SORTBENCH_SHAREDSTRETCH_H

#include <algorithm>
#include <cstdint>

// The keys still unread in a stretch that two readers read from its two
// ends, as key positions that their owner keeps current (the first and the
// last unread, inclusive). A reader whose transfers are larger than its
// capacity takes at most half of them at a time, rounded up: so the two
// readers seldom fetch keys that the other one hands out.
struct SharedStretch
{
    const int_fast32_t* pFirstUnread = nullptr;  // null: no stretch is shared
    const int_fast32_t* pLastUnread = nullptr;

    // The most keys one transfer of up to uKeys may take now.
    uint64_t limit(uint64_t uKeys) const
    {
        if (pFirstUnread == nullptr)
            return uKeys;
        const int_fast64_t iUnread = int_fast64_t(*pLastUnread) - int_fast64_t(*pFirstUnread) + 1;
        return std::min<uint64_t>(uKeys, uint64_t(std::max<int_fast64_t>(iUnread - iUnread / 2, 0)));
    }
};

#endif
