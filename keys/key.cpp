/*
 * Stores and returns one key value and orders keys by signed comparison, so -1 comes before 0.
 */
#include "keys/key.h"

Key::Key() {}

Key::Key(key_type value) : Value(value) {}

key_type Key::getKey() const
{
    return Value;
}

void Key::setKey(key_type value)
{
    Value = value;
}

bool CompareKeys(Key key0, Key key1)
{
    return key0.getKey() < key1.getKey();
}

bool LessKey::operator()(Key key0, Key key1) const
{
    return key0.getKey() < key1.getKey();
}
