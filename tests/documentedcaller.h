#ifndef SORTBENCH_DOCUMENTEDCALLER_H
#define SORTBENCH_DOCUMENTEDCALLER_H

// Sorts a file of iItems items with the reference module, called through
// its (char*, short) constructor.
void sortWithTheDocumentedInterface(char* sFileName, short iAreaItems, short iItems);

#endif
