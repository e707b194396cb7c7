#ifndef SORTBENCH_TESTFILES_H
#define SORTBENCH_TESTFILES_H

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "keys/key.h"

// A fresh working directory for each test: the sorters write their output
// and work files into the working directory.
class WorkingDirectoryTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string& sName) const;
    void writeFile(const std::string& sName, const std::vector<int16_t>& aKey);
    void writeBytes(const std::string& sName, const std::vector<unsigned char>& aByte);
    std::vector<int16_t> readFile(const std::string& sName) const;
    std::vector<unsigned char> readBytes(const std::string& sName) const;
    bool exists(const std::string& sName) const;
    // Names of the files left in the working directory, sorted.
    std::vector<std::string> listFiles() const;

    std::string sDirectory;
    std::string sPreviousDirectory;
};

// Every key a buffer hands out until its read returns false.
template <typename Reader>
std::vector<int16_t> readAll(Reader& buffer)
{
    std::vector<int16_t> aKey;
    Key key;
    while (buffer.read(key))
        aKey.push_back(key.getKey());
    return aKey;
}

// The message of the std::logic_error the action throws, "" when it
// throws none.
std::string messageOf(const std::function<void()>& action);

// Sorted copy of the first uCount keys.
std::vector<int16_t> sortedPrefix(const std::vector<int16_t>& aKey, size_t uCount);

#endif
