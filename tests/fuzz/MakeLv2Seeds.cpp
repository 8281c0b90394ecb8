// Writes the LV2 boundary fuzzer's seeds: every input of the hostile LV2 table that fits the
// fuzzer's input size, one file each, named after its row.
//   tromvale-make-lv2-seeds tests/fuzz/lv2-corpus tests/fuzz/corpus
#include "HostileLv2Inputs.h"
#include "SeedNames.h"

#include <cstdio>
#include <fstream>
#include <string>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s DIRECTORY PROCESSOR-BLOCK-CORPUS\n", argv[0]);
        return 2;
    }

    constexpr size_t maxSize = 4096;
    tromvale::fuzz::SeedNames names;

    for (const auto& row : tromvale::lv2::hostileInputs (argv[2]))
    {
        if (row.input.size() > maxSize)
            continue;

        const auto name = names.next (row.name);

        std::ofstream file (std::string (argv[1]) + "/" + name, std::ios::binary);
        file.write (reinterpret_cast<const char*> (row.input.data()), (std::streamsize)row.input.size());

        if (!file)
        {
            std::fprintf (stderr, "cannot write %s in %s\n", name.c_str(), argv[1]);
            return 1;
        }
    }

    std::printf ("%zu seeds\n", names.size());
    return 0;
}
