#include "bench/memorygroup.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Writes sText to a control file in one write, as the kernel wants it;
// errno's text when it refuses.
bool writeControl(const std::string& sFile, const std::string& sText, std::string& sError)
{
    std::ofstream file(sFile);
    if (file)
        file << sText << std::flush;
    if (!file)
    {
        sError = "cannot write " + sFile + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string readControl(const std::string& sFile)
{
    std::ifstream file(sFile);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Whether sWord is in a list of words separated by blanks, or by commas.
bool hasWord(const std::string& sList, const std::string& sWord)
{
    std::string sWords = sList;
    std::replace(sWords.begin(), sWords.end(), ',', ' ');
    std::istringstream list(sWords);
    std::string sItem;
    while (list >> sItem)
    {
        if (sItem == sWord)
            return true;
    }
    return false;
}

// Where the memory controller lives for this process: the folder of the
// group it runs in and the hierarchy's mount point.
struct Hierarchy
{
    bool isV2 = false;
    std::string sOwnFolder;
    std::string sMountPoint;
};

bool findHierarchy(Hierarchy& hierarchy, std::string& sError)
{
    // "ID:CONTROLLERS:PATH": the memory controller on cgroup v1, or the one
    // cgroup v2 line "0::PATH".
    std::ifstream groups("/proc/self/cgroup");
    std::string sLine;
    std::string sV1Path;
    std::string sV2Path;
    bool isV1 = false;
    bool isV2 = false;
    while (std::getline(groups, sLine))
    {
        const size_t uFirst = sLine.find(':');
        const size_t uSecond = uFirst == std::string::npos ? uFirst : sLine.find(':', uFirst + 1);
        if (uSecond == std::string::npos)
            continue;
        const std::string sControllers = sLine.substr(uFirst + 1, uSecond - uFirst - 1);
        if (hasWord(sControllers, "memory"))
        {
            isV1 = true;
            sV1Path = sLine.substr(uSecond + 1);
        }
        else if (sLine.compare(0, uSecond + 1, "0::") == 0)
        {
            isV2 = true;
            sV2Path = sLine.substr(uSecond + 1);
        }
    }
    if (!isV1 && !isV2)
    {
        sError = "this system has no control groups (/proc/self/cgroup)";
        return false;
    }
    hierarchy.isV2 = !isV1;
    const std::string sPath = isV1 ? sV1Path : sV2Path;

    // mountinfo: "ID PARENT DEV ROOT MOUNTPOINT OPTIONS [TAGS...] - TYPE SOURCE SUPEROPTIONS".
    std::ifstream mounts("/proc/self/mountinfo");
    while (std::getline(mounts, sLine))
    {
        std::istringstream fields(sLine);
        std::vector<std::string> aField;
        std::string sField;
        while (fields >> sField)
            aField.push_back(sField);
        size_t uDash = 6;
        while (uDash < aField.size() && aField[uDash] != "-")
            ++uDash;
        if (uDash + 3 >= aField.size())
            continue;
        const std::string& sType = aField[uDash + 1];
        const bool isMatch = isV1 ? sType == "cgroup" && hasWord(aField[uDash + 3], "memory") : sType == "cgroup2";
        if (!isMatch)
            continue;
        // A mount of a part of the hierarchy (a container's) shows the
        // groups below its root.
        const std::string& sRoot = aField[3];
        std::string sBelow = sPath;
        if (sRoot != "/" && sBelow.compare(0, sRoot.size(), sRoot) == 0)
            sBelow = sBelow.substr(sRoot.size());
        hierarchy.sMountPoint = aField[4];
        hierarchy.sOwnFolder = aField[4] + (sBelow == "/" ? "" : sBelow);
        return true;
    }
    sError = std::string("the ") + (isV1 ? "cgroup v1 memory controller" : "cgroup v2 hierarchy") + " is not mounted";
    return false;
}
}

MemoryGroup::~MemoryGroup()
{
    remove();
}

bool MemoryGroup::create(const std::string& sName, uint64_t uLimit, uint64_t uCap, std::string& sError)
{
    remove();
    Hierarchy hierarchy;
    if (!findHierarchy(hierarchy, sError))
        return false;
    std::string sParent = hierarchy.sOwnFolder;
    if (hierarchy.isV2)
    {
        // A cgroup v2 group with processes cannot hand controllers to
        // groups below it (but the root): the root takes the new group then.
        const char* const sControl = "/cgroup.subtree_control";
        if (!hasWord(readControl(sParent + sControl), "memory"))
            sParent = hierarchy.sMountPoint;
        if (!hasWord(readControl(sParent + sControl), "memory"))
        {
            sError = "cgroup v2's memory controller is not enabled below " + sParent;
            return false;
        }
    }
    const std::string sFolder = sParent + "/" + sName;
    // A bench killed in an earlier run left its empty group behind.
    rmdir(sFolder.c_str());
    if (mkdir(sFolder.c_str(), 0755) != 0)
    {
        sError = "cannot make the memory group " + sFolder + ": " + std::strerror(errno);
        return false;
    }
    sPath = sFolder;
    isV2 = hierarchy.isV2;
    uLimitBytes = uLimit;
    const bool isMade = isV2 ? writeControl(sPath + "/memory.max", std::to_string(uCap), sError) &&
                                   writeControl(sPath + "/memory.high", std::to_string(uLimit), sError)
                             : writeControl(sPath + "/memory.limit_in_bytes", std::to_string(uLimit), sError) &&
                                   writeControl(sPath + "/memory.oom_control", "1", sError);
    if (!isMade)
    {
        remove();
        return false;
    }
    if (isV2)
    {
        // No swap for the group either, when the kernel has it: the cache
        // limit is the point, not the swap.
        std::string sIgnored;
        writeControl(sPath + "/memory.swap.max", "0", sIgnored);
    }
    return true;
}

bool MemoryGroup::setLimit(uint64_t uLimit)
{
    std::string sIgnored;
    if (!writeControl(sPath + (isV2 ? "/memory.high" : "/memory.limit_in_bytes"), std::to_string(uLimit), sIgnored))
        return false;
    uLimitBytes = uLimit;
    return true;
}

uint64_t MemoryGroup::anonymousBytes() const
{
    // memory.stat: "NAME VALUE" lines; anonymous memory is "rss" on cgroup
    // v1 (huge pages included) and "anon" on cgroup v2.
    std::istringstream stat(readControl(sPath + "/memory.stat"));
    const std::string sWanted = isV2 ? "anon" : "rss";
    std::string sName;
    uint64_t uValue = 0;
    while (stat >> sName >> uValue)
    {
        if (sName == sWanted)
            return uValue;
    }
    return 0;
}

bool MemoryGroup::isStalled() const
{
    return !isV2 && readControl(sPath + "/memory.oom_control").find("under_oom 1") != std::string::npos;
}

bool MemoryGroup::enter(std::string& sError) const
{
    return writeControl(sPath + "/cgroup.procs", std::to_string(getpid()), sError);
}

uint64_t MemoryGroup::peakBytes() const
{
    const std::string sText = readControl(sPath + (isV2 ? "/memory.peak" : "/memory.max_usage_in_bytes"));
    return std::strtoull(sText.c_str(), nullptr, 10);
}

void MemoryGroup::remove()
{
    if (sPath.empty())
        return;
    // The group stays busy for a moment after its last process is reaped.
    for (int iTry = 0; iTry < 100 && rmdir(sPath.c_str()) != 0 && errno == EBUSY; ++iTry)
        usleep(10000);
    sPath.clear();
}

uint64_t MemoryGroup::availableBytes()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string sLine;
    unsigned long long uKilobytes = 0;
    while (std::getline(meminfo, sLine))
    {
        if (std::sscanf(sLine.c_str(), "MemAvailable: %llu kB", &uKilobytes) == 1)
            return uint64_t(uKilobytes) * 1024;
    }
    return 0;
}
