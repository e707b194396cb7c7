#ifndef SORTBENCH_KEYBLOCK_H
#define SORTBENCH_KEYBLOCK_H

#include <cstddef>
#include <istream>

#include "keys/key.h"

// The one block read of keys: up to uCount keys from the stream's current
// position into aKey, in file order. Returns how many whole keys arrived; a
// partial key at the end of the file is dropped, as a 2-byte read that
// cannot be completed is (the key-file format). One read stands for
// uCount single-key reads: the keys, the stream position and the failed
// state after a short read are the same. The caller tells a read error from
// the end of the file by the stream's bad().
inline size_t readKeyBlock(std::istream& stream, key_type* aKey, size_t uCount)
{
    stream.read(reinterpret_cast<char*>(aKey), std::streamsize(uCount * sizeof(key_type)));
    return size_t(stream.gcount()) / sizeof(key_type);
}

#endif
