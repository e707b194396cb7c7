#ifndef SORTBENCH_KEYGENERATOR_H
#define SORTBENCH_KEYGENERATOR_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The keys of a test file, by distribution and seed: what sortbench-keys
// writes, the window's key-file dialog makes and the tests sort. Pure: it
// computes keys and touches no file; the same count, distribution and seed
// give the same keys, whoever writes them. Nothing here fails.
namespace KeyGenerator
{
enum class Distribution
{
    Random,
    Sorted,
    Reversed,
    Equal,
    FewDistinct,
    Sawtooth
};

// The distributions in the order the tools list them.
const std::vector<Distribution>& distributions();
// The tools' names ("random", "few-distinct", ...): --dist and the CSVs.
const char* distributionName(Distribution distribution);
bool parseDistribution(const std::string& sName, Distribution& distribution);

// Makes keys 0 .. uKeyCount - 1 of a file in order, a block at a time.
class KeyMaker
{
public:
    KeyMaker(uint64_t uKeyCount, Distribution distribution, uint64_t uSeed);

    // Fills the block with the keys from position uFirst on. The random
    // distributions draw one number per key, so blocks must come in order,
    // each beginning where the last one ended.
    void fill(int16_t* pBlock, size_t uCount, uint64_t uFirst);

private:
    int16_t key(uint64_t uIndex);

    uint64_t uKeyCount;
    Distribution distribution;
    std::mt19937_64 random;
};

// Every key of such a file at once.
std::vector<int16_t> makeKeys(uint64_t uKeyCount, Distribution distribution, uint64_t uSeed);
}

#endif
