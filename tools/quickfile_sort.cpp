// quickfile-sort: sorts a key file in place with the reference external
// quicksort module, to see it work end to end.
//
//   quickfile-sort FILE [AREA]     (AREA: items in the area, default 100)
#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

#include "reference/quicksortexterno.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || std::string(argv[1]) == "--help")
    {
        std::fputs(
            "usage: quickfile-sort FILE [AREA]\n"
            "Sorts FILE (2-byte keys, at most 32766 of them) in place with an area of AREA items\n"
            "(default 100, at least 2).\n",
            argc == 2 ? stdout : stderr);
        // Two arguments reach this point only as --help, so that alone counts as success; a
        // missing or surplus argument gives status 2.
        return argc == 2 ? 0 : 2;
    }
    struct stat status;
    if (stat(argv[1], &status) != 0 || !S_ISREG(status.st_mode))
    {
        std::fprintf(stderr, "quickfile-sort: %s: not a readable file\n", argv[1]);
        return 2;
    }
    // Keys are 2 bytes each and the division drops an odd last byte: 7 bytes count as 3 items.
    const long uItems = long(status.st_size / 2);
    // strtol() gives 0 for text without a leading number, which the range check below then
    // refuses.
    const long iArea = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 100;
    if (iArea < 2 || iArea > 32767)
    {
        std::fprintf(stderr, "quickfile-sort: the area takes 2 to 32767 items\n");
        return 2;
    }
    try
    {
        cap4_ordenacaoexterna::QuicksortExterno sorter(argv[1], short(iArea));
        // The sorter has already been constructed on the file here, so this way out closes its
        // files too.
        if (uItems > 32766)
        {
            sorter.fechaArquivos();
            std::fprintf(stderr, "quickfile-sort: %s holds %ld items; the module sorts at most 32766\n", argv[1],
                         uItems);
            return 2;
        }
        // Items are numbered from 1 and the last one is included; the check above keeps uItems
        // within a short.
        sorter.quicksortExterno(1, short(uItems));
        sorter.fechaArquivos();
    }
    catch (const std::logic_error& error)
    {
        std::fprintf(stderr, "quickfile-sort: %s\n", error.what());
        return 1;
    }
    std::printf("sorted %ld items of %s\n", uItems, argv[1]);
    return 0;
}
