#pragma once

// What the fuzz targets share: the fixture that lives through a run, and the failure that ends it.

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tromvale::fuzz
{
// The run's one Fixture, made at its first use and kept to the end, so that the framework is not
// started again for every input. Each input starts from the fixture's fresh state, so that a
// crash reproduces from its input alone.
template <typename Fixture> Fixture& fixture()
{
    static Fixture made;
    return made;
}

// Says what went wrong, after the fuzzer's name, and aborts: libFuzzer keeps the input.
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "%s: %s\n", program_invocation_short_name, what);
    std::abort();
}
} // namespace tromvale::fuzz
