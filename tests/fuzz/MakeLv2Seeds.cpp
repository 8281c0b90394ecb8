// Writes the LV2 boundary fuzzer's seeds: every input of the hostile LV2 table that fits the
// fuzzer's input size, one file each, named after its row.
//   tromvale-make-lv2-seeds tests/fuzz/lv2-corpus tests/fuzz/corpus
#include "HostileLv2Inputs.h"
#include "SeedFiles.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s DIRECTORY PROCESSOR-BLOCK-CORPUS\n", argv[0]);
        return 2;
    }

    tromvale::fuzz::SeedFiles seeds (argv[1]);

    for (const auto& row : tromvale::lv2::hostileInputs (argv[2]))
        if (!seeds.write (row.name, row.input))
            return 1;

    std::printf ("%zu seeds\n", seeds.count());
    return 0;
}
