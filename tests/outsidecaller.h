#ifndef SORTBENCH_OUTSIDECALLER_H
#define SORTBENCH_OUTSIDECALLER_H

// Sorts a file of iItems items with the reference module, called through
// its (char*, short) constructor as an outside program calls it.
void sortAsAnOutsideCaller(char* sFileName, short iAreaItems, short iItems);

#endif
