#ifndef DOCUMENTEDCALLER_H
#define DOCUMENTEDCALLER_H

// Sorts a file of iItems items with the reference module, called through
// its documented constructor (char*, short).
void sortWithTheDocumentedInterface(char* sFileName, short iAreaItems, short iItems);

#endif
