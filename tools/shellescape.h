#ifndef SORTBENCH_SHELLESCAPE_H
#define SORTBENCH_SHELLESCAPE_H

#include <string>

// File names as sortbench-cli's tables and lines show them: quoted as
// ls -b quotes them, so that a name with a line break in it cannot break a
// table's rows. A name is bytes; only its display is escaped.
namespace Cli
{
// A file name as a table shows it: as given, or when it holds a control
// character (a line break would break the table's rows), escaped as ls -b
// escapes it: \n, \t and the other C escapes, \ooo octal for the rest, and
// then \\ for a backslash, so that the escaped form reads back one way.
std::string shownName(const std::string& sName);
}

#endif
