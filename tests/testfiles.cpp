/*
 * Gives each test its own directory under /tmp and small helpers to fill and inspect it. SetUp
 * makes the process enter that directory, so the helpers open bare names relative to it, and
 * TearDown goes back and deletes it. The current directory belongs to the whole process, so tests
 * sharing one process must run one after another.
 */
#include "testfiles.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

void WorkingDirectoryTest::SetUp()
{
    char sCurrent[PATH_MAX];
    ASSERT_NE(getcwd(sCurrent, sizeof sCurrent), nullptr);
    sPreviousDirectory = sCurrent;
    // mkdtemp writes the unique name over the X's, so this must be a writable array.
    char sTemplate[] = "/tmp/sortbench-test.XXXXXX";
    ASSERT_NE(mkdtemp(sTemplate), nullptr);
    sDirectory = sTemplate;
    ASSERT_EQ(chdir(sDirectory.c_str()), 0);
}

void WorkingDirectoryTest::TearDown()
{
    // Leave before deleting; if the way back fails, the directory stays on disk.
    if (chdir(sPreviousDirectory.c_str()) != 0)
        return;
    const std::string sCommand = "rm -rf '" + sDirectory + "'";
    if (std::system(sCommand.c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << sDirectory;
}

std::string WorkingDirectoryTest::path(const std::string& sName) const
{
    return sDirectory + "/" + sName;
}

void WorkingDirectoryTest::writeFile(const std::string& sName, const std::vector<int16_t>& aKey)
{
    std::ofstream file(sName, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(aKey.data()), std::streamsize(aKey.size() * 2));
    ASSERT_TRUE(file.good());
}

void WorkingDirectoryTest::writeBytes(const std::string& sName, const std::vector<unsigned char>& aByte)
{
    std::ofstream file(sName, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(aByte.data()), std::streamsize(aByte.size()));
    ASSERT_TRUE(file.good());
}

std::vector<unsigned char> WorkingDirectoryTest::readBytes(const std::string& sName) const
{
    // A file that cannot be opened gives an empty vector, just like an empty file.
    std::ifstream file(sName, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<int16_t> WorkingDirectoryTest::readFile(const std::string& sName) const
{
    const std::vector<unsigned char> aByte = readBytes(sName);
    // An odd last byte is dropped: 5 bytes give 2 keys.
    std::vector<int16_t> aKey(aByte.size() / 2);
    // Low byte first: bytes 01 80 make 0x8001, the key -32767.
    for (size_t i = 0; i < aKey.size(); ++i)
        aKey[i] = int16_t(uint16_t(aByte[2 * i] | (aByte[2 * i + 1] << 8)));
    return aKey;
}

bool WorkingDirectoryTest::exists(const std::string& sName) const
{
    return access(sName.c_str(), F_OK) == 0;
}

std::vector<std::string> WorkingDirectoryTest::listFiles() const
{
    std::vector<std::string> aName;
    DIR* directory = opendir(".");
    if (directory == nullptr)
        return aName;
    while (dirent* entry = readdir(directory))
    {
        const std::string sName = entry->d_name;
        if (sName != "." && sName != "..")
            aName.push_back(sName);
    }
    closedir(directory);
    // readdir promises no order, so sorting lets tests compare against a fixed list.
    std::sort(aName.begin(), aName.end());
    return aName;
}

std::vector<int16_t> sortedPrefix(const std::vector<int16_t>& aKey, size_t uCount)
{
    // A uCount past the end takes all keys; {5, 1, 3} with 2 gives {1, 5}.
    std::vector<int16_t> aSorted(aKey.begin(), aKey.begin() + std::ptrdiff_t(std::min(uCount, aKey.size())));
    std::sort(aSorted.begin(), aSorted.end());
    return aSorted;
}

std::string messageOf(const std::function<void()>& action)
{
    try
    {
        // Exceptions not derived from std::logic_error, such as std::runtime_error, pass through
        // to the caller.
        action();
    }
    catch (const std::logic_error& error)
    {
        return error.what();
    }
    return "";
}
