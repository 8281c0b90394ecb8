#pragma once

// The seed makers' files: one a table row whose input fits the fuzzers' -max_len (4 KiB), in
// the folder given, named after the row. A name is the row's with each run of characters other
// than letters and digits as one '-', none at either end ("state string \"-1.\"" is written as
// "state-string-1"), and "-2", "-3", ... after it where an earlier row has that name.

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tromvale::fuzz
{
class SeedFiles
{
public:
    static constexpr size_t maxSize = 4096;

    explicit SeedFiles (std::string folderIn) : folder (std::move (folderIn)) {}

    // False (and a message on stderr) when the file cannot be written; an input that does not fit
    // is passed over.
    bool write (const std::string& rowName, const std::vector<unsigned char>& input)
    {
        if (input.size() > maxSize)
            return true;

        const auto name = nameOf (rowName);
        std::ofstream file (folder + "/" + name, std::ios::binary);
        file.write (reinterpret_cast<const char*> (input.data()), (std::streamsize)input.size());

        if (!file)
        {
            std::fprintf (stderr, "cannot write %s in %s\n", name.c_str(), folder.c_str());
            return false;
        }

        return true;
    }

    size_t count() const { return names.size(); }

private:
    std::string nameOf (const std::string& rowName)
    {
        std::string name;

        for (const char c : rowName)
            if (std::isalnum ((unsigned char)c))
                name += c;
            else if (!name.empty() && name.back() != '-')
                name += '-';

        while (!name.empty() && name.back() == '-')
            name.pop_back();

        const auto base = name;

        for (int n = 2; !names.insert (name).second; ++n)
            name = base + "-" + std::to_string (n);

        return name;
    }

    std::string folder;
    std::set<std::string> names;
};
} // namespace tromvale::fuzz
