/*
 * Copies a field, building the quoted form only when needed: a"b becomes "a""b".
 */
#include "runtime/csvfield.h"

std::string csvField(const std::string& sField)
{
    if (sField.find_first_of(",\"\r\n") == std::string::npos)
        return sField;
    std::string sQuoted = "\"";
    for (char c : sField)
    {
        if (c == '"')
            sQuoted += '"';
        sQuoted += c;
    }
    return sQuoted + "\"";
}
