#include "runtime/rewritewatch.h"

#include <string>
#include <sys/inotify.h>
#include <unistd.h>

RewriteWatch::RewriteWatch(int iDescriptor) : iNotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), isSeen(false)
{
    // The descriptor's own link in /proc leads to the open file itself.
    const std::string sLink = "/proc/self/fd/" + std::to_string(iDescriptor);
    if (iNotify >= 0 && inotify_add_watch(iNotify, sLink.c_str(), IN_CLOSE_WRITE) < 0)
    {
        close(iNotify);
        iNotify = -1;
    }
}

RewriteWatch::~RewriteWatch()
{
    if (iNotify >= 0)
        close(iNotify);
}

bool RewriteWatch::isRewritten()
{
    if (iNotify < 0 || isSeen)
        return isSeen;
    alignas(struct inotify_event) char aEvent[4096];
    ssize_t iRead;
    while ((iRead = read(iNotify, aEvent, sizeof aEvent)) > 0)
    {
        // The queue's overflow (IN_Q_OVERFLOW) means events were lost: a
        // writer may be among them.
        isSeen = true;
    }
    return isSeen;
}
