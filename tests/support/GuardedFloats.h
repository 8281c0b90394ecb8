#pragma once

// An array of floats of an exact length inside guard bytes: a sentinel on either side that a stray
// write changes, in every build, and, under AddressSanitizer, poisoned memory whose first stray
// read or write stops the test with a report. The array itself can start at any float offset,
// so that a kernel meets every alignment.

#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TROMVALE_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TROMVALE_TEST_ASAN 1
#endif

#if defined(TROMVALE_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace tromvale::test
{
class GuardedFloats
{
public:
    static constexpr int guard = 32;                       // floats on either side of the array
    static constexpr std::uint32_t sentinel = 0x7fbadbadu; // a NaN no arithmetic produces

    GuardedFloats (int size, int offset, float fill)
        : length (size), before (guard + offset), storage (new float[(size_t)(before + size + guard)])
    {
        for (int i = 0; i < before + size + guard; ++i)
            std::memcpy (storage.get() + i, &sentinel, sizeof sentinel);
        for (int i = 0; i < size; ++i)
            data()[i] = fill;
        poison (true);
    }

    ~GuardedFloats() { poison (false); }

    GuardedFloats (const GuardedFloats&) = delete;
    GuardedFloats& operator= (const GuardedFloats&) = delete;

    float* data() noexcept { return storage.get() + before; }
    const float* data() const noexcept { return storage.get() + before; }
    int size() const noexcept { return length; }

    // Whether every guard float still holds the sentinel.
    bool guardsIntact()
    {
        poison (false);
        bool intact = true;
        for (int i = 0; i < before + length + guard; ++i)
        {
            if (i == before)
                i += length;
            if (i < before + length + guard)
                intact = intact && std::memcmp (storage.get() + i, &sentinel, sizeof sentinel) == 0;
        }
        poison (true);
        return intact;
    }

private:
    void poison ([[maybe_unused]] bool on)
    {
#if defined(TROMVALE_TEST_ASAN)
        float* const start = storage.get();
        const auto bytes = [] (int floats) { return (size_t)floats * sizeof (float); };
        if (on)
        {
            ASAN_POISON_MEMORY_REGION (start, bytes (before));
            ASAN_POISON_MEMORY_REGION (start + before + length, bytes (guard));
        }
        else
        {
            ASAN_UNPOISON_MEMORY_REGION (start, bytes (before + length + guard));
        }
#endif
    }

    int length;
    int before;
    std::unique_ptr<float[]> storage;
};
} // namespace tromvale::test
