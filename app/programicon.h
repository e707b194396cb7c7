#ifndef SORTBENCH_PROGRAMICON_H
#define SORTBENCH_PROGRAMICON_H

class QIcon;

// The program's icon, drawn in code as app/sortbench.svg draws it for the
// desktop menu, so that the window needs no image plugin to carry it.
QIcon programIcon();

#endif
