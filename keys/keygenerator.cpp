/*
 * Computes the keys of a test file from a count, a distribution and a seed. One table ties each
 * distribution to its name and serves listing, naming and parsing alike. makeKeys runs a KeyMaker
 * over a single block that spans the file; fill asks key for each position, and the random shapes
 * advance the generator that the maker keeps between calls.
 */
#include "keys/keygenerator.h"

namespace KeyGenerator
{
namespace
{
struct DistributionName
{
    Distribution distribution;
    const char* sName;
};

const DistributionName DISTRIBUTIONS[] = {{Distribution::Random, "random"},
                                          {Distribution::Sorted, "sorted"},
                                          {Distribution::Reversed, "reversed"},
                                          {Distribution::Equal, "equal"},
                                          {Distribution::FewDistinct, "few-distinct"},
                                          {Distribution::Sawtooth, "sawtooth"}};

// A sawtooth rises through the key range every this many keys.
const uint64_t SAWTOOTH_PERIOD = 4096;
}

const std::vector<Distribution>& distributions()
{
    static const std::vector<Distribution> aDistribution = [] {
        std::vector<Distribution> aAll;
        for (const DistributionName& entry : DISTRIBUTIONS)
            aAll.push_back(entry.distribution);
        return aAll;
    }();
    return aDistribution;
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

KeyMaker::KeyMaker(uint64_t uKeys, Distribution shape, uint64_t uSeed)
    : uKeyCount(uKeys), distribution(shape), random(uSeed)
{
}

void KeyMaker::fill(int16_t* pBlock, size_t uCount, uint64_t uFirst)
{
    for (size_t i = 0; i < uCount; ++i)
        pBlock[i] = key(uFirst + i);
}

int16_t KeyMaker::key(uint64_t uIndex)
{
    switch (distribution)
    {
    case Distribution::Random:
        return int16_t(uint16_t(random() >> 48));
    case Distribution::Sorted:
        // Scales the position to 0 .. 65535: 4 keys give -32768, -16384, 0 and 16384. For a count
        // of 0, makeKeys fills nothing, so the division is not reached.
        return int16_t(-32768 + int64_t(uIndex * 65536 / uKeyCount));
    case Distribution::Reversed:
        return int16_t(32767 - int64_t(uIndex * 65536 / uKeyCount));
    case Distribution::Equal:
        return 7;
    case Distribution::FewDistinct:
        // One of eight values 1000 apart, from -3500 to 3500.
        return int16_t(int(random() % 8) * 1000 - 3500);
    case Distribution::Sawtooth:
        // Climbs in steps of 16 from -32768 to 4095 * 16 - 32768 = 32752; position 4096 starts
        // again at -32768.
        return int16_t(int64_t(uIndex % SAWTOOTH_PERIOD) * 16 - 32768);
    }
    return 0;
}

std::vector<int16_t> makeKeys(uint64_t uKeyCount, Distribution distribution, uint64_t uSeed)
{
    std::vector<int16_t> aKey(static_cast<size_t>(uKeyCount), 0);
    KeyMaker maker(uKeyCount, distribution, uSeed);
    maker.fill(aKey.data(), aKey.size(), 0);
    return aKey;
}
}
