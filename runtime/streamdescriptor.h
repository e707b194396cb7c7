#ifndef SORTBENCH_STREAMDESCRIPTOR_H
#define SORTBENCH_STREAMDESCRIPTOR_H

#include <fstream>

// The descriptor a file stream transfers through, for positioned reads and
// writes beside it (pread, pwrite) that leave the stream's own positions
// alone. The standard library does not say; GNU's keeps it in the stream
// buffer's file, which a derived class may name. Elsewhere the answer is -1,
// and a caller keeps to the stream.
//
// Errors: none; -1 for a stream that is not open.
namespace StreamDescriptor
{
#if defined(__GLIBCXX__)
namespace detail
{
struct FileBufferAccess : std::filebuf
{
    static int descriptorOf(std::filebuf& buffer) { return (buffer.*(&FileBufferAccess::_M_file)).fd(); }
};
}

inline int of(std::fstream& stream)
{
    return stream.rdbuf()->is_open() ? detail::FileBufferAccess::descriptorOf(*stream.rdbuf()) : -1;
}
#else
inline int of(std::fstream&)
{
    return -1;
}
#endif
}

#endif
