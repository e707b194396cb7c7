/*
 * Passes the kernel only the whole 2 MB pages inside a block.
 */
#include "runtime/hugepages.h"

#include <cstdint>
#include <sys/mman.h>

namespace
{
const uintptr_t HUGE_PAGE_BYTES = uintptr_t(1) << 21;
}

void HugePages::advise(const void* pStart, size_t uBytes)
{
    const uintptr_t uStart = reinterpret_cast<uintptr_t>(pStart);
    // The start rounds up, the end down: 1 MB to 7 MB becomes 2 to 6, 1 to 3 becomes empty.
    const uintptr_t uFirst = (uStart + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    const uintptr_t uEnd = (uStart + uBytes) & ~(HUGE_PAGE_BYTES - 1);
    if (uFirst >= uEnd)
        return;
#ifdef MADV_HUGEPAGE
    // A kernel without transparent huge pages refuses: small pages then.
    madvise(reinterpret_cast<void*>(uFirst), uEnd - uFirst, MADV_HUGEPAGE);
#endif
}
