#pragma once

#include <chrono>
#include <cstdlib>

namespace tromvale::test
{
// How long a stress test runs: TROMVALE_STRESS_SECONDS if it is set, otherwise the test's own
// time (long enough for every thread to go round its loop many times, even under
// ThreadSanitizer).
inline std::chrono::milliseconds stressTime (std::chrono::milliseconds byDefault)
{
    if (const char* seconds = std::getenv ("TROMVALE_STRESS_SECONDS"))
        return std::chrono::milliseconds ((long long)(std::atof (seconds) * 1000.0));

    return byDefault;
}
} // namespace tromvale::test
