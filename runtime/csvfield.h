#ifndef SORTBENCH_CSVFIELD_H
#define SORTBENCH_CSVFIELD_H

#include <string>

// A CSV field (RFC 4180), as the window's and the tools' results files
// write it: quoted when it holds a comma, a quote or a line break, with its
// quotes doubled; any other field as it is.
std::string csvField(const std::string& sField);

#endif
