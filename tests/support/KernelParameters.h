#pragma once

// What the tests that run a case under each oscillator kernel share: the kernels' names in test
// names and parameters, and a skip for a kernel that this build or this CPU lacks.

#include "OscillatorBank.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

namespace tromvale::oscillator_bank
{
// How GoogleTest prints a kernel in a test's parameters: by its name.
inline void PrintTo (Kernel kernel, std::ostream* os)
{
    *os << kernelName (kernel);
}
} // namespace tromvale::oscillator_bank

namespace tromvale::test
{
inline const auto vectorKernels = ::testing::Values (
    oscillator_bank::Kernel::baseline, oscillator_bank::Kernel::avx2, oscillator_bank::Kernel::avx512);

// "CaseName_kernel", for a case type with a name.
template <typename Case>
std::string caseAndKernel (const ::testing::TestParamInfo<std::tuple<Case, oscillator_bank::Kernel>>& p)
{
    return std::string (std::get<0> (p.param).name) + "_" + oscillator_bank::kernelName (std::get<1> (p.param));
}
} // namespace tromvale::test

// Ends the test as skipped, with the reason, when this build or this CPU lacks the kernel.
#define TROMVALE_SKIP_UNLESS_AVAILABLE(kernel)                                                                         \
    if (!::tromvale::oscillator_bank::isCompiled (kernel))                                                             \
        GTEST_SKIP() << ::tromvale::oscillator_bank::kernelName (kernel) << " is not compiled into this build";        \
    else if (!::tromvale::oscillator_bank::isAvailable (kernel))                                                       \
    GTEST_SKIP() << ::tromvale::oscillator_bank::kernelName (kernel) << " needs instructions that this CPU lacks"
