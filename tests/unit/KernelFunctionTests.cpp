// The vector kernels' exponentials and sines and cosines against long double, over the input
// domains that OscillatorBank.h declares and over the narrower ranges the render uses, with the
// bounds that the comments in OscillatorKernel.inl give.

#include "OscillatorBank.h"
#include "support/KernelParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
namespace bank = tromvale::oscillator_bank;

constexpr long double pi = 3.141592653589793238462643383279502884L;

enum class Error
{
    relative, // of the exponential
    absolute, // of the sine and the cosine
};

struct FunctionCase
{
    const char* name;
    bank::Function function;
    double low, high; // the range the comment states, ends included
    double bound;
    Error error;
    long double (*exactFirst) (long double);
    long double (*exactSecond) (long double); // null for the exponentials
    std::vector<double> hardPoints;           // where the range reduction switches
};

long double expOf (long double x)
{
    return std::exp (x);
}
long double sinOf (long double x)
{
    return std::sin (x);
}
long double cosOf (long double x)
{
    return std::cos (x);
}

// sin and cos of 2 pi p with the quarter turns split off first, exactly, so that the only
// rounding is that of 2 pi r for |r| <= 1/8: 4e-20, far below the bounds tested.
long double ofCycles (long double p, int quarterTurnsAhead)
{
    const long double q = std::nearbyint (4.0L * p);
    const long double angle = 2.0L * pi * (p - q / 4.0L);
    switch (((long long)q + quarterTurnsAhead) & 3)
    {
    case 0:
        return std::sin (angle);
    case 1:
        return std::cos (angle);
    case 2:
        return -std::sin (angle);
    default:
        return -std::cos (angle);
    }
}
long double sinOfCycles (long double p)
{
    return ofCycles (p, 0);
}
long double cosOfCycles (long double p)
{
    return ofCycles (p, 1);
}

// Each point and the doubles on either side of it.
std::vector<double> withNeighbours (const std::vector<double>& points)
{
    std::vector<double> result;
    for (const double x : points)
        for (const double y : {std::nextafter (x, -INFINITY), x, std::nextafter (x, INFINITY)})
            result.push_back (y);
    return result;
}

// exp's reduction rounds x / ln2 to n: it switches half way between multiples of ln2.
std::vector<double> expSwitchPoints()
{
    std::vector<double> points;
    for (int n = -1022; n <= 0; ++n)
        points.push_back (((double)n - 0.5) * 0.6931471805599453);
    return points;
}

// The sine and cosine switch quadrant at odd multiples of an eighth of a turn.
std::vector<double> quadrantSwitchPoints (double turn, double high)
{
    std::vector<double> points;
    for (int k = 0; (double)k * turn / 8.0 <= high; ++k)
        points.push_back ((double)k * turn / 8.0);
    return points;
}

std::vector<FunctionCase> functionCases()
{
    const double twoPi = 6.283185307179586;
    const double sinCosDomain = std::nextafter (std::ldexp (1.0, 20), 0.0); // |x| < 2^20
    const double cyclesDomain = std::nextafter (std::ldexp (1.0, 49), 0.0); // |p| < 2^49
    return {
        {"Exp", bank::Function::exp, -708.0, 0.0, 3.4e-16, Error::relative, expOf, nullptr, expSwitchPoints()},
        {"ExpOverItsDomain", bank::Function::exp, -708.0, 709.0, 3.4e-16, Error::relative, expOf, nullptr, {0.0}},
        {"ExpNearZero",
         bank::Function::expNearZero,
         -1.0 / 25.0,
         1.0 / 25.0,
         1.2e-16,
         Error::relative,
         expOf,
         nullptr,
         {0.0}},
        {"ExpVeryNearZero",
         bank::Function::expVeryNearZero,
         -1.0 / 1024.0,
         1.0 / 1024.0,
         1.2e-16,
         Error::relative,
         expOf,
         nullptr,
         {0.0}},
        {"SinCos",
         bank::Function::sinCos,
         0.0,
         4.0 * 3.141592653589793,
         1.8e-16,
         Error::absolute,
         sinOf,
         cosOf,
         quadrantSwitchPoints (twoPi, 4.0 * 3.141592653589793)},
        {"SinCosOverItsDomain",
         bank::Function::sinCos,
         -sinCosDomain,
         sinCosDomain,
         2.2e-16,
         Error::absolute,
         sinOf,
         cosOf,
         {}},
        {"SinCosOfCycles",
         bank::Function::sinCosOfCycles,
         0.0,
         std::nextafter (3.0, 0.0), // [0, 3)
         2.0e-16,
         Error::absolute,
         sinOfCycles,
         cosOfCycles,
         quadrantSwitchPoints (1.0, 3.0)},
        {"SinCosOfCyclesOverItsDomain",
         bank::Function::sinCosOfCycles,
         -cyclesDomain,
         cyclesDomain,
         2.0e-16,
         Error::absolute,
         sinOfCycles,
         cosOfCycles,
         {}},
    };
}

// The range sampled evenly, its ends and the hard points with their neighbours, inside the range.
std::vector<double> inputsFor (const FunctionCase& c)
{
    constexpr int evenSamples = 1 << 18;
    std::vector<double> inputs;
    for (int i = 0; i <= evenSamples; ++i)
        inputs.push_back (c.low + (c.high - c.low) * (double)i / (double)evenSamples);

    // Over a wide domain, magnitudes spread evenly in their logarithm too, of both signs, so that
    // small and middling inputs are checked as well as the largest.
    if (c.high - c.low > 1.0e4)
    {
        constexpr int logSamples = 1 << 16;
        const double top = std::log2 (std::max (std::abs (c.low), std::abs (c.high)));
        for (int i = 0; i <= logSamples; ++i)
        {
            const double magnitude = std::exp2 (-10.0 + (top + 10.0) * (double)i / (double)logSamples);
            for (const double x : {magnitude, -magnitude})
                if (x >= c.low && x <= c.high)
                    inputs.push_back (x);
        }
    }

    for (const double x : withNeighbours (c.hardPoints))
        if (x >= c.low && x <= c.high)
            inputs.push_back (x);

    inputs.push_back (c.low);
    inputs.push_back (c.high);
    return inputs;
}

void PrintTo (const FunctionCase& c, std::ostream* os)
{
    *os << c.name;
}

using Param = std::tuple<FunctionCase, bank::Kernel>;

class KernelFunctions : public testing::TestWithParam<Param>
{
};

TEST_P (KernelFunctions, StayWithinTheirStatedBoundOverTheirRange)
{
    const auto& c = std::get<0> (GetParam());
    const auto kernel = std::get<1> (GetParam());
    TROMVALE_SKIP_UNLESS_AVAILABLE (kernel);
    // The exact values come from long double, which must resolve far below the double bounds.
    ASSERT_GE (std::numeric_limits<long double>::digits, std::numeric_limits<double>::digits + 11);

    const auto inputs = inputsFor (c);
    std::vector<double> first (inputs.size()), second (inputs.size());
    ASSERT_TRUE (bank::evaluate (kernel, c.function, inputs.data(), first.data(), second.data(), (int)inputs.size()));

    double largest = 0.0;
    double worstInput = 0.0;
    const auto measure = [&] (double value, long double exact, double x)
    {
        const long double difference = std::abs ((long double)value - exact);
        const double error = (double)(c.error == Error::relative ? difference / std::abs (exact) : difference);
        if (!(error <= largest)) // a NaN is the worst
        {
            largest = error;
            worstInput = x;
        }
    };

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        measure (first[i], c.exactFirst ((long double)inputs[i]), inputs[i]);
        if (c.exactSecond != nullptr)
            measure (second[i], c.exactSecond ((long double)inputs[i]), inputs[i]);
    }

    std::ostringstream text;
    text << std::scientific << largest;
    RecordProperty ("largest_error", text.str());
    EXPECT_LE (largest, c.bound) << "at " << std::hexfloat << worstInput;
}

class KernelBelowItsRange : public testing::TestWithParam<bank::Kernel>
{
};

INSTANTIATE_TEST_SUITE_P (VectorKernels,
                          KernelFunctions,
                          testing::Combine (testing::ValuesIn (functionCases()), tromvale::test::vectorKernels),
                          tromvale::test::caseAndKernel<FunctionCase>);

// Below -708 the exponential is 0, as a render's flush-to-zero would make it anyway.
TEST_P (KernelBelowItsRange, ExpIsZeroBelowMinus708)
{
    const auto kernel = GetParam();
    TROMVALE_SKIP_UNLESS_AVAILABLE (kernel);

    const std::vector<double> inputs{
        std::nextafter (-708.0, -1000.0), -708.5, -745.0, -1.0e6, -std::numeric_limits<double>::infinity()};
    std::vector<double> results (inputs.size(), -1.0);
    ASSERT_TRUE (
        bank::evaluate (kernel, bank::Function::exp, inputs.data(), results.data(), nullptr, (int)inputs.size()));
    EXPECT_EQ (results, std::vector<double> (inputs.size(), 0.0));
}

INSTANTIATE_TEST_SUITE_P (VectorKernels,
                          KernelBelowItsRange,
                          tromvale::test::vectorKernels,
                          [] (const testing::TestParamInfo<bank::Kernel>& p)
                          { return std::string (bank::kernelName (p.param)); });

TEST (KernelFunctions, ThePlainKernelHasNoneOfItsOwn)
{
    const double x = 0.5;
    double out = -1.0;
    EXPECT_FALSE (bank::evaluate (bank::Kernel::plain, bank::Function::exp, &x, &out, nullptr, 1));
    EXPECT_EQ (out, -1.0);
}
} // namespace
