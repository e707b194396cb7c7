/*
 * Returns a name untouched when it holds no control character, and otherwise rebuilds it byte by
 * byte, so a backslash is doubled only in a name that gets escaped.
 */
#include "tools/shellescape.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

namespace Cli
{
std::string shownName(const std::string& sName)
{
    // The cast keeps bytes from 0x80 up, which are negative where char is signed, from counting as
    // below 0x20, so UTF-8 names pass unchanged.
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
    if (std::none_of(sName.begin(), sName.end(), isControl))
        return sName;
    // The control characters that ls -b writes as C escapes, and their letters.
    static const std::pair<char, char> LETTERS[] = {{'\a', 'a'}, {'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'},
                                                    {'\r', 'r'}, {'\t', 't'}, {'\v', 'v'}};
    std::string sShown;
    for (char c : sName)
    {
        const auto pLetter = std::find_if(std::begin(LETTERS), std::end(LETTERS),
                                          [c](const std::pair<char, char>& letter) { return letter.first == c; });
        if (c == '\\')
            sShown += "\\\\";
        else if (!isControl(c))
            sShown += c;
        else if (pLetter != std::end(LETTERS))
            sShown += std::string("\\") + pLetter->second;
        else
        {
            // A backslash, three octal digits and the terminator take 5 bytes: 0x1b becomes \033
            // and 0x7f becomes \177.
            char sOctal[8];
            std::snprintf(sOctal, sizeof sOctal, "\\%03o", unsigned(static_cast<unsigned char>(c)));
            sShown += sOctal;
        }
    }
    return sShown;
}
}
