#ifndef SORTBENCH_CFILE_H
#define SORTBENCH_CFILE_H

#include <cstdio>
#include <string>

// A C standard I/O stream that closes itself: one owner, no leak on an
// early return.
class CFile
{
public:
    CFile(const std::string& sPath, const char* sMode);
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    bool isOpen() const;
    FILE* get() const;
    // Closes now; false when the close (the last write-out) failed.
    bool close();

private:
    FILE* file;
};

#endif
