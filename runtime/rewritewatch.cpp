#include "runtime/rewritewatch.h"

#include <cerrno>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{
RewriteWatch::AddWatchCall addWatchCall = inotify_add_watch;
}

void RewriteWatch::setAddWatchCall(AddWatchCall call)
{
    addWatchCall = call != nullptr ? call : inotify_add_watch;
}

RewriteWatch::RewriteWatch(int iDescriptor) : iNotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), isSeen(false)
{
    // The descriptor's own link in /proc leads to the open file itself.
    const std::string sLink = "/proc/self/fd/" + std::to_string(iDescriptor);
    if (iNotify >= 0 && addWatchCall(iNotify, sLink.c_str(), IN_CLOSE_WRITE) < 0)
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

bool RewriteWatch::isWatching() const
{
    return iNotify >= 0;
}

bool RewriteWatch::isRewritten()
{
    if (iNotify < 0 || isSeen)
        return isSeen;
    alignas(struct inotify_event) char aEvent[4096];
    ssize_t iRead;
    while ((iRead = read(iNotify, aEvent, sizeof aEvent)) > 0 || (iRead < 0 && errno == EINTR))
    {
        // The queue's overflow (IN_Q_OVERFLOW) means events were lost: a
        // writer may be among them.
        if (iRead > 0)
            isSeen = true;
    }
    // An empty queue reads as EAGAIN; any other failure leaves the watch
    // blind from here on.
    if (iRead < 0 && errno != EAGAIN && !isSeen)
    {
        close(iNotify);
        iNotify = -1;
    }
    return isSeen;
}
