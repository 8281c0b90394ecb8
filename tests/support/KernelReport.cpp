// tromvale-kernel-report: the oscillator kernel that this build chooses on this CPU, and a hash of
// the bits that each available kernel renders for a fixed set of stretches (the general, steady
// and tapered paths, the ensemble on and off, stereo and mono). Two builds on one CPU print the
// same report when they choose the same kernel and their kernels render the same samples
// (compare-kernel-reports.cmake).

#include "OscillatorBank.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
namespace bank = tromvale::oscillator_bank;

struct Hash
{
    std::uint64_t value = 14695981039346656037ull; // FNV-1a

    void add (const void* data, size_t bytes)
    {
        for (size_t i = 0; i < bytes; ++i)
            value = (value ^ static_cast<const unsigned char*> (data)[i]) * 1099511628211ull;
    }
};

std::uint64_t renderHash (bank::Kernel kernel)
{
    Hash hash;
    constexpr int total = 4000;

    for (const double sampleRate : {22050.0, 48000.0, 96000.0})
        for (const double noteHz : {8.1758, 220.0, 880.0, 4186.0})
            for (int variant = 0; variant < 4; ++variant)
            {
                const bool held = variant >= 2;
                const bool mono = variant == 1;
                const float ensembleAmount = variant == 3 ? 0.0f : 1.0f;

                bank::Note note;
                bank::tuneNote (note, noteHz, variant == 1 ? 1.12 : 1.0);
                note.velocity = 0.8f;
                const bank::Rate rate (sampleRate);
                bank::Phases phases{bank::startPhases, 1.0};
                std::vector<float> left (total, 0.0f), right (total, 0.0f);
                alignas (64) float envelope[bank::maxSamples], brightness[bank::maxSamples], ensemble[bank::maxSamples];
                const std::int64_t first = held ? 480000 : 0;

                for (int done = 0, length = 7; done < total;)
                {
                    length = (length * 37 + 11) % bank::maxSamples;
                    const int count = std::min (total - done, length + 1);
                    for (int i = 0; i < bank::paddedLength (count); ++i)
                    {
                        const auto n = first + done + std::min (i, count - 1);
                        envelope[i] = held ? 0.82f : std::min (1.0f, (float)n / 1000.0f);
                        brightness[i] = (n / 700) % 2 == 0 ? 0.6f : 0.2f;
                        ensemble[i] = ensembleAmount;
                    }

                    const bank::Stretch stretch{envelope,
                                                brightness,
                                                ensemble,
                                                first + done,
                                                count,
                                                left.data() + done,
                                                mono ? nullptr : right.data() + done};
                    bank::renderWith (kernel, note, rate, stretch, phases);
                    done += count;
                }

                hash.add (left.data(), left.size() * sizeof (float));
                hash.add (right.data(), right.size() * sizeof (float));
                hash.add (phases.players.data(), sizeof (phases.players));
                hash.add (&phases.vibrato, sizeof phases.vibrato);
            }

    return hash.value;
}
} // namespace

int main()
{
#if defined(__SSE__)
    // Flush to zero and denormals as zero, as the processor renders.
    _mm_setcsr (_mm_getcsr() | 0x8040);
#endif
    std::printf ("chosen %s\n", bank::kernelName (bank::fastestKernel()));

    for (const auto kernel : {bank::Kernel::plain, bank::Kernel::baseline, bank::Kernel::avx2, bank::Kernel::avx512})
        if (bank::isAvailable (kernel))
            std::printf ("%s %016llx\n", bank::kernelName (kernel), (unsigned long long)renderHash (kernel));

    return 0;
}
