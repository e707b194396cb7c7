#ifndef SORTBENCH_REWRITEWATCH_H
#define SORTBENCH_REWRITEWATCH_H

// Notices another program writing a file that an in-place sort holds: the
// kernel reports each close of the file by a process that had it open for
// writing (inotify's IN_CLOSE_WRITE), and the sort keeps its own
// descriptors open until it has asked, so every close reported meanwhile is
// another writer's. A writer that still has the file open when the sort
// asks is not seen, nor is anything on a system without inotify (the watch
// is then absent and sees nothing). No error is thrown.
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

private:
    int iNotify;
    bool isSeen;
};

#endif
