#pragma once

// The file names the seed makers give their table's rows: the row's name with each run of
// characters other than letters and digits as one '-', none at either end ("state string
// \"-1.\"" is written as "state-string-1"), and "-2", "-3", ... after a name an earlier row has.

#include <cctype>
#include <cstddef>
#include <set>
#include <string>

namespace tromvale::fuzz
{
class SeedNames
{
public:
    std::string next (const std::string& rowName)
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

    size_t size() const { return names.size(); }

private:
    std::set<std::string> names;
};
} // namespace tromvale::fuzz
