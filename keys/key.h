#ifndef SORTBENCH_KEY_H
#define SORTBENCH_KEY_H

#include <cstdint>

// A sort key: a signed 16-bit value. Key files store keys back to back,
// 2 bytes each, least significant byte first, with no header.
typedef int16_t key_type;

// Holds exactly one key. Integers convert to it implicitly.
class Key
{
public:
    Key();  // leaves the value undefined until set
    Key(key_type Value);
    ~Key() = default;  // trivial: keys are plain values

    key_type getKey() const;
    void setKey(key_type Value);

private:
    key_type Value;
};

// Strict signed less-than; usable as a plain function pointer for std::sort.
bool CompareKeys(Key key0, Key key1);

// The same ordering as a stateless function object, for ordered containers.
struct LessKey
{
    bool operator()(Key key0, Key key1) const;
};

#endif
