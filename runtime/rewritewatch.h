#ifndef SORTBENCH_REWRITEWATCH_H
#define SORTBENCH_REWRITEWATCH_H

#include <cstdint>

// Notices another program writing a file that an in-place sort holds: the
// kernel reports each close of the file by a process that had it open for
// writing (inotify's IN_CLOSE_WRITE), and the sort keeps its own
// descriptors open until it has asked, so every close reported meanwhile is
// another writer's. A writer that still has the file open when the sort
// asks is not seen. Where the watch cannot be set up (no inotify, the
// per-user limit of instances or of watches reached) or its queue cannot be
// read, it sees nothing and says so (isWatching()): what it did not see
// must be found another way (the quicksort reads its result back). No
// error is thrown.
class RewriteWatch
{
public:
    // Watches the file open on iDescriptor, whatever its name leads to.
    explicit RewriteWatch(int iDescriptor);
    ~RewriteWatch();
    RewriteWatch(const RewriteWatch&) = delete;
    RewriteWatch& operator=(const RewriteWatch&) = delete;

    // True once another writer has closed the file since the watch began.
    bool isRewritten();
    // False when the watch was never set up, or broke since: isRewritten()
    // then says nothing about the file.
    bool isWatching() const;

    // Replaces inotify_add_watch (for tests: a watch that cannot be set up,
    // as when the system's limit of watches is reached); nullptr restores it.
    typedef int (*AddWatchCall)(int iNotify, const char* sPath, uint32_t uMask);
    static void setAddWatchCall(AddWatchCall call);

private:
    int iNotify;
    bool isSeen;
};

#endif
