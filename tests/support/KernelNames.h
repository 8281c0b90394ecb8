#pragma once

#include "OscillatorBank.h"

#include <ostream>

namespace tromvale::oscillator_bank
{
// How GoogleTest prints a kernel in a test's parameters: by its name.
inline void PrintTo (Kernel kernel, std::ostream* os)
{
    *os << kernelName (kernel);
}
} // namespace tromvale::oscillator_bank
