/*
 * Lends a string's bytes to OutputFile's writer through a callback.
 */
#include "tools/wholefile.h"

#include "keyfiles/outputfile.h"

namespace Cli
{
void writeWhole(const std::string& sPath, const std::string& sContent)
{
    // The lambda captures by reference, so sContent isn't copied.
    OutputFile::write(
        sPath, [&](int iDescriptor) { return OutputFile::writeAll(iDescriptor, sContent.data(), sContent.size()); });
}
}
