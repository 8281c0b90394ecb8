#pragma once

// The scaling guard: one kind of input at three sizes (n, 4n and 16n), each timed several times,
// the sizes interleaved so that a spell of load on the machine falls on all three alike, and the
// fastest time of each size kept. The time is the calling thread's CPU time, which a loaded
// machine's other processes do not add to when they preempt it (wall time would count every
// preemption, and a longer run is preempted more often). Four times the input may cost at most
// eight times the time: a reader that is linear (or n log n) stays near 4, one that is quadratic
// reaches 16.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <time.h>

namespace tromvale::test::scaling
{
// Work that handles one prepared input, as often as it is called.
using Work = std::function<void()>;

struct Row
{
    std::string name;
    std::string unit;                          // what the size counts: "bytes", "notes", ...
    size_t smallest;                           // n
    std::function<Work (size_t size)> prepare; // the input of that many units, made before timing
};

inline void PrintTo (const Row& row, std::ostream* out)
{
    *out << row.name;
}

// The name of a row as a test's name: letters and digits, the rest as '_'.
inline std::string testName (const ::testing::TestParamInfo<Row>& info)
{
    auto name = info.param.name;
    std::replace_if (
        name.begin(), name.end(), [] (char c) { return !std::isalnum ((unsigned char)c); }, '_');
    return name;
}

inline constexpr int repetitions = 7;
inline constexpr double largestRatio = 8.0;

// A row's prepare for an input whose first reading in a process costs more than the next (the
// framework pools every XML attribute name it reads, once): the input is made once for each
// repetition, with names of its own, and each repetition reads one of them, as a first reading.
inline std::function<Work (size_t)> freshEachRepetition (std::function<Work (size_t size, int repetition)> prepare)
{
    return [prepare] (size_t size)
    {
        std::vector<Work> works;
        for (int r = 0; r < repetitions; ++r)
            works.push_back (prepare (size, r));

        return Work ([works, next = size_t (0)]() mutable { works[next++ % works.size()](); });
    };
}

// Empty XML attributes of about size bytes in all, with names of the repetition's own.
inline std::string attributesOfRepetition (size_t size, int repetition)
{
    std::string result;

    for (size_t i = 0; result.size() < size; ++i)
        result += " r" + std::to_string (repetition) + "a" + std::to_string (i) + "=\"\"";

    return result;
}

struct Timing
{
    std::array<size_t, 3> sizes{};
    std::array<double, 3> seconds{}; // the fastest of the repetitions
};

// The calling thread's CPU time, in seconds.
inline double threadSeconds()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec + 1.0e-9 * (double)now.tv_nsec;
}

inline Timing measure (const Row& row)
{
    Timing timing;
    std::array<Work, 3> work;

    for (size_t i = 0; i < 3; ++i)
    {
        timing.sizes[i] = row.smallest << (2 * i);
        timing.seconds[i] = 1.0e30;
        work[i] = row.prepare (timing.sizes[i]);
    }

    for (int r = 0; r < repetitions; ++r)
    {
        for (size_t i = 0; i < 3; ++i)
        {
            const auto start = threadSeconds();
            work[i]();
            timing.seconds[i] = std::min (timing.seconds[i], threadSeconds() - start);
        }
    }

    return timing;
}

// Measures the row, prints its line of the table (sizes, times and ratios) and fails the test
// where four times the input took more than eight times the time.
inline void expectLinear (const Row& row)
{
    const auto timing = measure (row);
    const auto ratio = [&] (size_t i) { return timing.seconds[i] / std::max (timing.seconds[i - 1], 1.0e-9); };

    std::printf ("scaling | %s | %zu, %zu, %zu %s | %.4f s | %.4f s | %.4f s | %.1f | %.1f |\n",
                 row.name.c_str(),
                 timing.sizes[0],
                 timing.sizes[1],
                 timing.sizes[2],
                 row.unit.c_str(),
                 timing.seconds[0],
                 timing.seconds[1],
                 timing.seconds[2],
                 ratio (1),
                 ratio (2));

    for (size_t i = 1; i < 3; ++i)
        EXPECT_LE (ratio (i), largestRatio)
            << timing.sizes[i] << " " << row.unit << " took " << timing.seconds[i] << " s, " << timing.sizes[i - 1]
            << " took " << timing.seconds[i - 1] << " s";
}
} // namespace tromvale::test::scaling
