// Writes the component-stream fuzzer's seeds: every stream of the hostile table that fits the
// fuzzer's input size, one file each, named after its row.
//   tromvale-make-stream-seeds tests/fuzz/stream-corpus
#include "HostileStreams.h"

#include <cctype>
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
    int written = 0;

    for (const auto& row : tromvale::streams::hostileStreams())
    {
        if (row.stream.size() > maxSize)
            continue;

        // "trailer length 2^31 - 1" is written as "trailer-length-2-31-1".
        std::string name;

        for (const char c : row.name)
            if (std::isalnum ((unsigned char)c))
                name += c;
            else if (!name.empty() && name.back() != '-')
                name += '-';

        std::ofstream file (std::string (argv[1]) + "/" + name, std::ios::binary);
        file.write (reinterpret_cast<const char*> (row.stream.data()), (std::streamsize)row.stream.size());

        if (!file)
        {
            std::fprintf (stderr, "cannot write %s in %s\n", name.c_str(), argv[1]);
            return 1;
        }

        ++written;
    }

    std::printf ("%d seeds\n", written);
    return 0;
}
