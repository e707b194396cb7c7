/*
 * Writes, reads, counts, copies and checks files of 16-bit keys, stored in the machine's own byte
 * order. Both writers hand a block filler to writeKeyFile(), which picks the destination and lets
 * writeBlocks() ask for one block after another. To check a sort, a histogram of the input is
 * compared with one read back from the result, and only then is the order tested. Apart from
 * readKeys(), which collects the whole file, the file routines hold one block at a time.
 */
#include "keyfiles/keyfile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "cmdline/commandline.h"
#include "keyfiles/cfile.h"
#include "keyfiles/outputfile.h"
#include "runtime/sortfailure.h"
#include "sorters/checksort.h"

namespace KeyFile
{
namespace
{
// 65536 keys, so a block takes 128 KiB.
const uint64_t BLOCK_KEYS = 1 << 16;

// Writes every block to the descriptor; false (errno set) on a failed write.
template <typename Filler>
bool writeBlocks(int iDescriptor, uint64_t uKeyCount, Filler& fillBlock)
{
    std::vector<int16_t> aBlock;
    for (uint64_t uFirst = 0; uFirst < uKeyCount; uFirst += BLOCK_KEYS)
    {
        // The last block is cut to what remains: 100000 keys go out as 65536 and then 34464.
        // Fillers rely on the block's size for how many keys to supply, and on uFirst for where
        // those keys start.
        aBlock.resize(size_t(std::min(BLOCK_KEYS, uKeyCount - uFirst)));
        fillBlock(aBlock, uFirst);
        if (!OutputFile::writeAll(iDescriptor, aBlock.data(), aBlock.size() * 2))
            return false;
    }
    return true;
}

// Where keys go: "-" is standard output, any other path is written as a
// shell redirection writes it.
template <typename Filler>
void writeKeyFile(const std::string& sFileName, uint64_t uKeyCount, Filler fillBlock)
{
    // A path goes through OutputFile, which can replace a file whole. Standard output is written
    // directly, so blocks sent before a failure stay sent.
    if (sFileName != "-")
        OutputFile::write(sFileName, [&](int iDescriptor) { return writeBlocks(iDescriptor, uKeyCount, fillBlock); });
    else if (!writeBlocks(STDOUT_FILENO, uKeyCount, fillBlock))
        throwSystemError("cannot write standard output");
}
}

bool parseDistribution(const std::string& sName, Distribution& distribution)
{
    return KeyGenerator::parseDistribution(sName, distribution);
}

const char* distributionName(Distribution distribution)
{
    return KeyGenerator::distributionName(distribution);
}

bool parseCount(const std::string& sText, uint64_t& uValue)
{
    // Nineteen digits reach at most 9999999999999999999, which is below 2 to the power 64, so the
    // sum below cannot overflow. Leading zeros count towards the limit, and uValue changes only on
    // success.
    if (sText.empty() || sText.size() > 19)
        return false;
    uint64_t uResult = 0;
    for (char c : sText)
    {
        if (c < '0' || c > '9')
            return false;
        uResult = uResult * 10 + uint64_t(c - '0');
    }
    uValue = uResult;
    return true;
}

bool parseKeyCount(const std::string& sText, uint64_t& uKeyCount)
{
    if (parseCount(sText, uKeyCount))
        return true;  // a plain number counts keys
    uint64_t uBytes = 0;
    if (!CommandLine::parseSize(sText, uBytes))
        return false;
    // A size of odd length loses its last byte: 3 bytes make 1 key.
    uKeyCount = uBytes / 2;
    return true;
}

std::vector<int16_t> makeKeys(uint64_t uKeyCount, Distribution distribution, uint64_t uSeed)
{
    return KeyGenerator::makeKeys(uKeyCount, distribution, uSeed);
}

void generate(const std::string& sFileName, uint64_t uKeyCount, Distribution distribution, uint64_t uSeed)
{
    // One maker serves all the blocks, which are requested in ascending order from key 0.
    KeyGenerator::KeyMaker maker(uKeyCount, distribution, uSeed);
    writeKeyFile(sFileName, uKeyCount, [&](std::vector<int16_t>& aBlock, uint64_t uFirst) {
        maker.fill(aBlock.data(), aBlock.size(), uFirst);
    });
}

void writeKeys(const std::string& sFileName, const std::vector<int16_t>& aKey)
{
    writeKeyFile(sFileName, aKey.size(), [&](std::vector<int16_t>& aBlock, uint64_t uFirst) {
        std::copy(aKey.begin() + std::ptrdiff_t(uFirst), aKey.begin() + std::ptrdiff_t(uFirst + aBlock.size()),
                  aBlock.begin());
    });
}

bool readKeys(const std::string& sFileName, std::vector<int16_t>& aKey)
{
    // Cleared before the open, so a file that cannot be opened leaves no old keys behind. A later
    // read error returns false with the keys read up to then still in aKey.
    aKey.clear();
    CFile file(sFileName, "rb");
    if (!file.isOpen())
        return false;
    std::vector<int16_t> aBlock(BLOCK_KEYS);
    size_t uRead;
    // Reading in items of 2 bytes makes fread() count whole keys only: a 7-byte file yields 3.
    // Just the first uRead entries of the block are fresh.
    while ((uRead = std::fread(aBlock.data(), 2, aBlock.size(), file.get())) > 0)
        aKey.insert(aKey.end(), aBlock.begin(), aBlock.begin() + std::ptrdiff_t(uRead));
    return !std::ferror(file.get());
}

Histogram histogram(const std::vector<int16_t>& aKey, size_t uFrom, size_t uTo)
{
    Histogram counts(65536, 0);
    // uTo is exclusive and must not pass the end of aKey. The cast makes a negative key a valid
    // index: -1 is counted in slot 65535, -32768 in slot 32768.
    for (size_t i = uFrom; i < uTo; ++i)
        ++counts[uint16_t(aKey[i])];
    return counts;
}

bool fileHistogram(const std::string& sFileName, uint64_t uKeyCount, Histogram& counts)
{
    counts.assign(65536, 0);
    CFile file(sFileName, "rb");
    if (!file.isOpen())
        return false;
    std::vector<int16_t> aBlock(BLOCK_KEYS);
    uint64_t uCounted = 0;
    size_t uRead;
    while (uCounted < uKeyCount && (uRead = std::fread(aBlock.data(), 2, aBlock.size(), file.get())) > 0)
    {
        // The second bound stops inside a block. For 70000 keys the second read may bring 65536,
        // of which 4464 are counted.
        for (size_t i = 0; i < uRead && uCounted < uKeyCount; ++i, ++uCounted)
            ++counts[uint16_t(aBlock[i])];
    }
    // A file with fewer than uKeyCount keys is a failure too, not a smaller histogram.
    return !std::ferror(file.get()) && uCounted == uKeyCount;
}

void copyFile(const std::string& sFrom, const std::string& sTo)
{
    const std::string sWhat = "cannot copy " + sFrom + " to " + sTo;
    CFile from(sFrom, "rb");
    if (!from.isOpen())
        throwSystemError(sWhat);
    // Opening for writing empties the target, so the source is opened first and a missing one
    // leaves the target untouched. The two paths must name different files.
    CFile to(sTo, "wb");
    if (!to.isOpen())
        throwSystemError(sWhat);
    std::vector<char> aBlock(1 << 20);
    // Each transfer starts with errno cleared: see throwStreamFailure.
    for (;;)
    {
        errno = 0;
        const size_t uRead = std::fread(aBlock.data(), 1, aBlock.size(), from.get());
        if (uRead == 0)
            break;
        errno = 0;
        if (std::fwrite(aBlock.data(), 1, uRead, to.get()) != uRead)
            throwStreamFailure(sWhat);
    }
    // A read of 0 bytes ends the loop at the end of the file and on an error alike; this tells
    // them apart.
    if (std::ferror(from.get()))
        throwStreamFailure(sWhat);
    errno = 0;
    // Buffered bytes may reach the disk only now, so a full disk can first show here; the
    // destructor could not report it.
    if (!to.close())
        throwStreamFailure(sWhat);
}

bool isSortedResult(const std::string& sResult, const Histogram& inputCounts, uint64_t uKeyCount)
{
    Histogram resultCounts;
    try
    {
        // Both tests are needed: a file of equal keys is in order but not the input's, and an
        // unsorted copy has the right counts. inputCounts must cover the same uKeyCount keys. A
        // negative answer from firstOutOfOrder() means that no key is out of place.
        return fileHistogram(sResult, uKeyCount, resultCounts) && resultCounts == inputCounts &&
               CheckSort().firstOutOfOrder(sResult.c_str(), uKeyCount) < 0;
    }
    catch (const std::system_error&)
    {
        return false;  // a result that cannot be read back is no result
    }
}
}
