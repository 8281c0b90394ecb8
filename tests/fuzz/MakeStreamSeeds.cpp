// Writes the component-stream fuzzer's seeds: every stream of the hostile table that fits the
// fuzzer's input size, one file each, named after its row.
//   tromvale-make-stream-seeds tests/fuzz/stream-corpus
#include "HostileStreams.h"
#include "SeedNames.h"

#include <cstdio>
#include <fstream>
#include <string>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }

    constexpr size_t maxSize = 4096;
    tromvale::fuzz::SeedNames names;

    for (const auto& row : tromvale::streams::hostileStreams())
    {
        if (row.stream.size() > maxSize)
            continue;

        const auto name = names.next (row.name);

        std::ofstream file (std::string (argv[1]) + "/" + name, std::ios::binary);
        file.write (reinterpret_cast<const char*> (row.stream.data()), (std::streamsize)row.stream.size());

        if (!file)
        {
            std::fprintf (stderr, "cannot write %s in %s\n", name.c_str(), argv[1]);
            return 1;
        }
    }

    std::printf ("%zu seeds\n", names.size());
    return 0;
}
