/*
 * Makes, stores, reads and checks files of raw 16-bit keys in the machine's own byte order.
 * Generated and ready-made keys share one path: writeKeyFile picks the destination and writeBlocks
 * asks a filler for one block after another, so a large file never has to fit in memory. Checking
 * works by counting: the histogram of the input is taken beforehand and isSortedResult compares
 * the result with it, then tests the order.
 */
#include "keyfiles/keyfile.h"

#include "cmdline/commandline.h"
#include "keyfiles/cfile.h"
#include "keyfiles/outputfile.h"
#include "keyfiles/privatefolder.h"
#include "runtime/sortfailure.h"
#include "sorters/checksort.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace KeyFile
{
namespace
{
struct DistributionName
{
    Distribution distribution;
    const char* sName;
};

// Read in both directions, by parseDistribution and distributionName, so a new distribution needs
// an entry here as well as a case in KeyMaker::key.
const DistributionName DISTRIBUTIONS[] = {{Distribution::Random, "random"},
                                          {Distribution::Sorted, "sorted"},
                                          {Distribution::Reversed, "reversed"},
                                          {Distribution::Equal, "equal"},
                                          {Distribution::FewDistinct, "few-distinct"},
                                          {Distribution::Sawtooth, "sawtooth"}};

const uint64_t SAWTOOTH_PERIOD = 4096;
const uint64_t BLOCK_KEYS = 1 << 16;

// Fills aBlock with keys uFirst .. uFirst + aBlock.size() - 1.
class KeyMaker
{
public:
    KeyMaker(uint64_t uKeyCount, Distribution distribution, uint64_t uSeed)
        : uKeyCount(uKeyCount), distribution(distribution), random(uSeed)
    {
    }

    // Blocks must be filled in ascending order, without gaps or repeats: the random distributions
    // draw once per key and ignore the index. That also makes the keys independent of the block
    // size, so makeKeys with one big block matches generate with many.
    void fill(std::vector<int16_t>& aBlock, uint64_t uFirst)
    {
        for (size_t i = 0; i < aBlock.size(); ++i)
            aBlock[i] = key(uFirst + i);
    }

private:
    int16_t key(uint64_t uIndex)
    {
        switch (distribution)
        {
        case Distribution::Random:
            // Takes the top 16 bits of the draw, which covers the whole int16_t range.
            return int16_t(uint16_t(random() >> 48));
        case Distribution::Sorted:
            // Spreads the indexes evenly over the key range: with 4 keys they are -32768, -16384,
            // 0 and 16384. A count of zero never divides here, because no key is then asked for.
            return int16_t(-32768 + int64_t(uIndex * 65536 / uKeyCount));
        case Distribution::Reversed:
            return int16_t(32767 - int64_t(uIndex * 65536 / uKeyCount));
        case Distribution::Equal:
            return 7;
        case Distribution::FewDistinct:
            // Eight values, 1000 apart, from -3500 to 3500.
            return int16_t(int(random() % 8) * 1000 - 3500);
        case Distribution::Sawtooth:
            // Climbs in steps of 16 from -32768 to 32752, then starts again at every 4096th key.
            return int16_t(int64_t(uIndex % SAWTOOTH_PERIOD) * 16 - 32768);
        }
        return 0;
    }

    uint64_t uKeyCount;
    Distribution distribution;
    std::mt19937_64 random;
};

// Writes every block to the descriptor; false (errno set) on a failed write.
template <typename Filler>
bool writeBlocks(int iDescriptor, uint64_t uKeyCount, Filler& fillBlock)
{
    std::vector<int16_t> aBlock;
    for (uint64_t uFirst = 0; uFirst < uKeyCount; uFirst += BLOCK_KEYS)
    {
        // The last block is cut to what remains: 70000 keys go out as 65536 and then 4464. The
        // filler relies on this size to know how many keys to supply.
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
    if (sFileName != "-")
        OutputFile::write(sFileName, [&](int iDescriptor) { return writeBlocks(iDescriptor, uKeyCount, fillBlock); });
    else if (!writeBlocks(STDOUT_FILENO, uKeyCount, fillBlock))
        throwSystemError("cannot write standard output");
}
}

bool parseDistribution(const std::string& sName, Distribution& distribution)
{
    for (const DistributionName& entry : DISTRIBUTIONS)
    {
        if (sName == entry.sName)
        {
            distribution = entry.distribution;
            return true;
        }
    }
    return false;
}

const char* distributionName(Distribution distribution)
{
    for (const DistributionName& entry : DISTRIBUTIONS)
    {
        if (entry.distribution == distribution)
            return entry.sName;
    }
    return "";
}

bool parseCount(const std::string& sText, uint64_t& uValue)
{
    // Nineteen digits at most stay below 2^64, so the sum below cannot overflow. Leading zeros
    // count towards the limit.
    if (sText.empty() || sText.size() > 19)
        return false;
    uint64_t uResult = 0;
    for (char c : sText)
    {
        if (c < '0' || c > '9')
            return false;
        uResult = uResult * 10 + uint64_t(c - '0');
    }
    // Set only once the whole text has passed, so a rejected text leaves the caller's value alone.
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
    // An odd byte is dropped: 1001 bytes give 500 keys.
    uKeyCount = uBytes / 2;
    return true;
}

std::vector<int16_t> makeKeys(uint64_t uKeyCount, Distribution distribution, uint64_t uSeed)
{
    std::vector<int16_t> aKey(static_cast<size_t>(uKeyCount), 0);
    KeyMaker maker(uKeyCount, distribution, uSeed);
    maker.fill(aKey, 0);
    return aKey;
}

void generate(const std::string& sFileName, uint64_t uKeyCount, Distribution distribution, uint64_t uSeed)
{
    KeyMaker maker(uKeyCount, distribution, uSeed);
    writeKeyFile(sFileName, uKeyCount,
                 [&](std::vector<int16_t>& aBlock, uint64_t uFirst) { maker.fill(aBlock, uFirst); });
}

void writeKeys(const std::string& sFileName, const std::vector<int16_t>& aKey)
{
    writeKeyFile(sFileName, aKey.size(), [&](std::vector<int16_t>& aBlock, uint64_t uFirst) {
        // writeBlocks has already sized the block to fit the keys left, so the range ends within
        // aKey.
        std::copy(aKey.begin() + std::ptrdiff_t(uFirst), aKey.begin() + std::ptrdiff_t(uFirst + aBlock.size()),
                  aBlock.begin());
    });
}

bool readKeys(const std::string& sFileName, std::vector<int16_t>& aKey)
{
    // Cleared first, so a file that cannot be opened leaves no old keys; after a read error the
    // keys read so far remain.
    aKey.clear();
    CFile file(sFileName, "rb");
    if (!file.isOpen())
        return false;
    std::vector<int16_t> aBlock(BLOCK_KEYS);
    size_t uRead;
    // Elements of 2 bytes make fread count whole keys only.
    while ((uRead = std::fread(aBlock.data(), 2, aBlock.size(), file.get())) > 0)
        aKey.insert(aKey.end(), aBlock.begin(), aBlock.begin() + std::ptrdiff_t(uRead));
    return !std::ferror(file.get());
}

Histogram histogram(const std::vector<int16_t>& aKey, size_t uFrom, size_t uTo)
{
    Histogram counts(65536, 0);
    // uTo is exclusive and must not exceed the number of keys. The unsigned cast turns a key into
    // an index: 0 to 32767 keep their place, -1 lands at 65535.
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
        // Stops in mid-block once uKeyCount keys are counted, so anything after them in the file
        // is ignored.
        for (size_t i = 0; i < uRead && uCounted < uKeyCount; ++i, ++uCounted)
            ++counts[uint16_t(aBlock[i])];
    }
    // A file with fewer keys than asked for is a failure too, not a smaller histogram.
    return !std::ferror(file.get()) && uCounted == uKeyCount;
}

std::string makePrivateFolder(const std::string& sPrefix)
{
    return PrivateFolder::make(PrivateFolder::temporaryParent(), sPrefix);
}

void copyFile(const std::string& sFrom, const std::string& sTo)
{
    const std::string sWhat = "cannot copy " + sFrom + " to " + sTo;
    CFile from(sFrom, "rb");
    if (!from.isOpen())
        throwSystemError(sWhat);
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
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    if (std::ferror(from.get()))
        throwStreamFailure(sWhat);
    errno = 0;
    // Closed by hand because the last buffered bytes may be written only now, and the destructor
    // would drop a failure.
    if (!to.close())
        throwStreamFailure(sWhat);
}

bool isSortedResult(const std::string& sResult, const Histogram& inputCounts, uint64_t uKeyCount)
{
    Histogram resultCounts;
    try
    {
        // Both tests are needed: 1, 1, 1 is in order but is no sort of 3, 1, 2. The counts come
        // first, so a short or unreadable file is turned down before the order is tested; a
        // negative position means no key is out of order.
        return fileHistogram(sResult, uKeyCount, resultCounts) && resultCounts == inputCounts &&
               CheckSort().firstOutOfOrder(sResult.c_str(), uKeyCount) < 0;
    }
    catch (const std::system_error&)
    {
        return false;  // a result that cannot be read back is no result
    }
}
}
