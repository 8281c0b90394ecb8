// Writes the component-stream fuzzer's seeds: every stream of the hostile table that fits the
// fuzzer's input size, one file each, named after its row.
//   tromvale-make-stream-seeds tests/fuzz/stream-corpus
#include "HostileStreams.h"
#include "SeedFiles.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }

    tromvale::fuzz::SeedFiles seeds (argv[1]);

    for (const auto& row : tromvale::streams::hostileStreams())
        if (!seeds.write (row.name, row.stream))
            return 1;

    std::printf ("%zu seeds\n", seeds.count());
    return 0;
}
