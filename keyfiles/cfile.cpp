/*
 * Opens a stdio stream on construction and gives it up once, by close() or the destructor.
 */
#include "keyfiles/cfile.h"

CFile::CFile(const std::string& sPath, const char* sMode) : file(std::fopen(sPath.c_str(), sMode)) {}

CFile::~CFile()
{
    close();
}

bool CFile::isOpen() const
{
    return file != nullptr;
}

FILE* CFile::get() const
{
    return file;
}

bool CFile::close()
{
    if (file == nullptr)
        return true;
    const bool isClosed = std::fclose(file) == 0;
    // Cleared even after a failed fclose, since the stream is gone either way.
    file = nullptr;
    return isClosed;
}
