#ifndef SORTBENCH_MEMORYGROUP_H
#define SORTBENCH_MEMORYGROUP_H

#include <cstdint>
#include <string>

// A memory control group of the bench's own with a memory limit. The page
// cache of the files a process in it reads and writes counts against the
// limit together with its anonymous memory, so a limit held a little above
// the group's anonymous memory leaves it about that much page cache and no
// more, and nothing else on the machine is squeezed. Going over the limit
// reclaims the group's cache and then stalls the group (cgroup v1, with its
// out-of-memory killer off) or throttles it (cgroup v2's memory.high) until
// the limit is raised; only the cap, the most the group may ever hold, ends
// it (cgroup v2's memory.max; on cgroup v1 its owner's to enforce). Made below the group the bench
// runs in (cgroup v1's memory controller), or with cgroup v2 where the
// memory controller is enabled for the new group's parent: the bench's own
// group, or else the hierarchy's root. Needs the right to make groups
// there (root, or a delegated subtree).
class MemoryGroup
{
public:
    MemoryGroup() = default;
    MemoryGroup(const MemoryGroup&) = delete;
    MemoryGroup& operator=(const MemoryGroup&) = delete;
    ~MemoryGroup();

    // Makes the group sName limited to uLimit, never above uCap; false with
    // sError when none can be made here.
    bool create(const std::string& sName, uint64_t uLimit, uint64_t uCap, std::string& sError);
    // Moves the limit; false when the kernel refuses (a limit below what
    // the group holds and cannot give back).
    bool setLimit(uint64_t uLimit);
    // Moves the calling process (all its threads) into the group.
    bool enter(std::string& sError) const;
    // The most the group has held at once, cache included; 0 when the
    // kernel does not say.
    uint64_t peakBytes() const;
    // What the group holds in anonymous memory now (its processes' own).
    uint64_t anonymousBytes() const;
    // True while cgroup v1 holds the group stalled at its limit.
    bool isStalled() const;
    uint64_t limitBytes() const { return uLimitBytes; }
    // The group's folder, and which kind it is ("cgroup v1", "cgroup v2").
    const std::string& path() const { return sPath; }
    const char* kind() const { return isV2 ? "cgroup v2" : "cgroup v1"; }
    // Removes the group; the processes that entered it must have ended.
    void remove();

    // Bytes the kernel could hand out without swapping (MemAvailable in
    // /proc/meminfo); 0 when it does not say.
    static uint64_t availableBytes();

private:
    std::string sPath;
    uint64_t uLimitBytes = 0;
    bool isV2 = false;
};

#endif
