#include "OscillatorBank.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

// The AVX2 and AVX-512 kernels: GCC's or clang's target options, on x86-64.
#if defined(__GNUC__) && defined(__x86_64__)
#define TROMVALE_HAS_AVX_KERNELS 1
#include <immintrin.h>
#else
#define TROMVALE_HAS_AVX_KERNELS 0
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__GNUC__)
#define TROMVALE_HAS_VECTOR_KERNELS 1
#define TROMVALE_KERNEL_INLINE static inline __attribute__ ((always_inline))
#else
#define TROMVALE_HAS_VECTOR_KERNELS 0
#endif

// The instruction sets of a stretch of code: GCC's target options, or clang's target attribute
// given to every function between the two (lambdas and templates included), which compiles the
// same source for the same instructions.
#define TROMVALE_PRAGMA(text) _Pragma (#text)
#if defined(__clang__)
#define TROMVALE_TARGET_BEGIN(features)                                                                                \
    TROMVALE_PRAGMA (clang attribute push (__attribute__ ((target (features))), apply_to = function))
#define TROMVALE_TARGET_END() TROMVALE_PRAGMA (clang attribute pop)
#else
#define TROMVALE_TARGET_BEGIN(features) TROMVALE_PRAGMA (GCC push_options) TROMVALE_PRAGMA (GCC target (features))
#define TROMVALE_TARGET_END() TROMVALE_PRAGMA (GCC pop_options)
#endif

namespace tromvale
{
namespace oscillator_bank
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

constexpr double vibratoIncrementTimesRate = 32.67256359733385; // 2 pi x 5.2 Hz
constexpr double vibratoDepth = 0.002;
constexpr double vibratoFadeInSeconds = 0.3;
constexpr double vibratoOffsetPerPlayer = 2.1; // radians
constexpr double scoopDepth = 0.004;
constexpr double scoopSeconds = 0.025;

// Resonance bump in hertz.
constexpr double resonanceCentre = 1500.0;
constexpr double resonanceWidth = 1100.0;
constexpr double resonanceGain = 1.5;

// Roll-off: D = (0.5 velocity + 0.5) (4800 b + 1800) env + 900 Hz.
constexpr double rollOffBrightnessHz = 4800.0;
constexpr double rollOffBaseHz = 1800.0;
constexpr double rollOffFloorHz = 900.0;

// Harmonics fade out linearly between 0.40 and 0.48 of the sample rate.
constexpr double taperTopFraction = 0.48;
constexpr double taperWidthFraction = 0.08;

constexpr std::array<float, numPlayers> panLeft{0.7071f, 0.95f, 0.31f};
constexpr std::array<float, numPlayers> panRight{0.7071f, 0.31f, 0.95f};
constexpr float sidePlayerGain = 0.55f;
constexpr float outputGain = 0.28f;
constexpr float ensembleNormalisation = 0.65f;
constexpr float monoFoldDown = 0.7071f;

// Once n / scoopTime passes 40 the scoop term, 0.004 exp(-n / scoopTime) < 2e-20, is below half
// an ulp of the 1 it is subtracted from, so leaving it out changes no frequency.
constexpr double scoopNegligibleTimes = 40.0;

// The sine and cosine of each player's vibrato offset, vibratoOffsetPerPlayer x j.
const std::array<double, numPlayers> vibratoOffsetSin{
    0.0, std::sin (vibratoOffsetPerPlayer), std::sin (vibratoOffsetPerPlayer * 2.0)};
const std::array<double, numPlayers> vibratoOffsetCos{
    1.0, std::cos (vibratoOffsetPerPlayer), std::cos (vibratoOffsetPerPlayer * 2.0)};

constexpr double clamp01 (double x) noexcept
{
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

inline double taperOf (int h, double f, const Rate& rate) noexcept
{
    return clamp01 ((rate.taperTop - (double)h * f) / rate.taperWidth);
}

// The number of leading harmonics whose taper is exactly 1 at frequency f (and at every lower
// one: the taper only falls as f rises).
inline int untaperedHarmonics (double f, const Rate& rate) noexcept
{
    if (f < rate.untaperedBelowHz)
        return numHarmonics;

    const double estimate = (rate.taperTop - rate.taperWidth) / f;
    int h = estimate >= (double)numHarmonics ? numHarmonics : (estimate > 0.0 ? (int)estimate : 0);

    while (h < numHarmonics && taperOf (h + 1, f, rate) >= 1.0)
        ++h;
    while (h > 0 && taperOf (h, f, rate) < 1.0)
        --h;

    return h;
}

// The number of leading harmonics with a taper above 0 at frequency f (or at some higher one).
inline int audibleHarmonics (double f, const Rate& rate) noexcept
{
    if (f < rate.untaperedBelowHz)
        return numHarmonics;

    const double estimate = rate.taperTop / f;
    int h = estimate >= (double)numHarmonics ? numHarmonics : (estimate > 0.0 ? (int)estimate : 0);

    while (h < numHarmonics && taperOf (h + 1, f, rate) > 0.0)
        ++h;
    while (h > 0 && taperOf (h, f, rate) <= 0.0)
        --h;

    return h;
}

// With the ensemble amount exactly 0 the side players' gain is 0 and their sums add nothing,
// so only their phases need to move.
inline bool sidePlayersHeard (const Stretch& stretch) noexcept
{
    for (int i = 0; i < stretch.numSamples; ++i)
        if (stretch.ensemble[i] != 0.0f)
            return true;

    return false;
}

// Whether every value of the padded stretch has the bits of its first (a loop without a branch,
// which vectorises).
inline bool holdsStill (const float* values, int numPadded) noexcept
{
    std::uint32_t first = 0;
    std::memcpy (&first, values, sizeof first);
    std::uint32_t differences = 0;

    for (int i = 1; i < numPadded; ++i)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, values + i, sizeof bits);
        differences |= bits ^ first;
    }

    return differences == 0;
}

inline bool scoopMatters (std::int64_t firstSampleIndex, const Rate& rate) noexcept
{
    return (double)firstSampleIndex / rate.scoopTime < scoopNegligibleTimes;
}

#include "PlayerMix.inl"

// The formulas as written, one sample and one harmonic at a time, with libm and a division per
// term: the slowest kernel by far, and the one the fast kernels are checked against.
void renderPlain (const Note& note, const Rate& rate, const Stretch& stretch, Phases& phases)
{
    double& vibratoPhase = phases.vibrato;

    for (int i = 0; i < stretch.numSamples; ++i)
    {
        const float env = stretch.envelope[i];
        const float b = stretch.brightness[i];
        const float e = stretch.ensemble[i];

        const auto n = (double)(stretch.firstSampleIndex + i);
        const double scoop = std::exp (-n / rate.scoopTime);
        const double depth = vibratoDepth * clamp01 (n / rate.fadeInTime);
        const double k = (rollOffBrightnessHz * (double)b + rollOffBaseHz) * (double)env;
        const double rollOffHz = (0.5 * (double)note.velocity + 0.5) * k + rollOffFloorHz;

        float sumLeft = 0.0f;
        float sumRight = 0.0f;

        for (size_t j = 0; j < numPlayers; ++j)
        {
            const double f =
                note.playerHz[j] *
                (1.0 + depth * std::sin (vibratoPhase + vibratoOffsetPerPlayer * (double)j) - scoopDepth * scoop);
            const double v = std::exp (-f / rollOffHz);

            const double theta = twoPi * phases.players[j];
            const double s1 = std::sin (theta);
            const double c1 = std::cos (theta);

            double sinH = s1;
            double cosH = c1;
            double vPower = v;
            float sum = 0.0f;

            for (int h = 1; h <= numHarmonics; ++h)
            {
                const double term = vPower * note.resonance[j][(size_t)h - 1] * taperOf (h, f, rate) / (double)h * sinH;
                sum += (float)term;

                const double nextSin = sinH * c1 + cosH * s1;
                cosH = cosH * c1 - sinH * s1;
                sinH = nextSin;
                vPower *= v;
            }

            const double x = phases.players[j] + f / rate.sampleRate;
            phases.players[j] = x - std::floor (x);

            const float gain = j == 0 ? 1.0f : sidePlayerGain * e;
            const float y = gain * sum;
            sumLeft += y * panLeft[j];
            sumRight += y * panRight[j];
        }

        const float g = env * outputGain * note.velocity / (1.0f + ensembleNormalisation * e);

        if (stretch.right == nullptr)
        {
            stretch.left[i] += (sumLeft + sumRight) * monoFoldDown * g;
        }
        else
        {
            stretch.left[i] += g * sumLeft;
            stretch.right[i] += g * sumRight;
        }

        vibratoPhase += rate.vibratoIncrement;
        if (vibratoPhase >= twoPi)
            vibratoPhase -= twoPi;
    }
}
} // namespace

#if TROMVALE_HAS_VECTOR_KERNELS
// Each vector kernel defines `lanes` (doubles per vector), `chainsInFlight` (vectors of samples
// whose harmonic recurrences run interleaved: four hide the four cycles of a fused multiply-add,
// and more gain nothing), `harmonicsUnrolled` (the harmonic loop unrolled in full where GCC
// then keeps the chains in registers; with SSE2's pairs of floats it spills them instead) and
// TROMVALE_KERNEL_STEP, how the render's steps are inlined into it: forced for AVX2 and AVX-512,
// left to GCC for SSE2, where each was measured fastest (docs/performance.md).
//
// The vector kernels can differ from the plain one only where a double-precision term lies so
// close to a float's rounding boundary that their roundings take it to different floats. Over the
// oscillator bank's test cases a voice's output is identical to the plain kernel's
// (OscillatorBankTests asserts it); through the whole processor no sample of the reference tests
// differs from the reference renderer's by more than 1.5e-8 after the soft clip
// (ReferenceComparisonTests). Their measured costs and differences are in docs/performance.md.
//
// Two double lanes: SSE2 on x86-64, which every such CPU has (or the generic vectors of another
// target).
namespace baseline_kernel
{
constexpr int lanes = 2;
constexpr int chainsInFlight = 4;
constexpr int harmonicsUnrolled = 1;
#if defined(__SSE2__)
// GCC 12 widens two floats to doubles one at a time; one instruction does both.
inline __m128d widenTwoFloats (const float* p) noexcept
{
    __m128 v = _mm_setzero_ps();
    __builtin_memcpy (&v, p, 2 * sizeof (float));
    return _mm_cvtps_pd (v);
}
#define TROMVALE_WIDEN_FLOATS(p) widenTwoFloats (p)
#endif
#define TROMVALE_KERNEL_STEP static inline
#include "OscillatorKernel.inl"
#undef TROMVALE_KERNEL_STEP
#undef TROMVALE_WIDEN_FLOATS
} // namespace baseline_kernel
#endif

#if TROMVALE_HAS_AVX_KERNELS
// The players' mix in eight float lanes for the AVX2 and AVX-512 kernels, twice the width of
// SSE2's four. Without FMA among the target's instructions nothing can be contracted into a
// fused multiply-add, so every rounding is the formulas'.
TROMVALE_TARGET_BEGIN ("avx2")
namespace avx2_mix
{
#include "PlayerMix.inl"
} // namespace avx2_mix
TROMVALE_TARGET_END()

// Four double lanes with fused multiply-adds.
TROMVALE_TARGET_BEGIN ("avx2,fma")
namespace avx2_kernel
{
using avx2_mix::mixPlayers;
constexpr int lanes = 4;
constexpr int chainsInFlight = 4;
constexpr int harmonicsUnrolled = 24;
// GCC 12 widens floats to doubles in two halves under these target options; one instruction
// does it.
#define TROMVALE_WIDEN_FLOATS(p) _mm256_cvtps_pd (_mm_loadu_ps (p))
#define TROMVALE_KERNEL_STEP TROMVALE_KERNEL_INLINE
#include "OscillatorKernel.inl"
#undef TROMVALE_KERNEL_STEP
#undef TROMVALE_WIDEN_FLOATS
} // namespace avx2_kernel
TROMVALE_TARGET_END()

// Eight double lanes and 32 vector registers. A CPU that runs 512-bit operations on 256-bit
// units does the same work per lane as with AVX2; the registers and the shorter code are what it
// gains there.
TROMVALE_TARGET_BEGIN ("avx512f,avx512dq,avx512vl,avx2,fma")
namespace avx512_kernel
{
using avx2_mix::mixPlayers;
constexpr int lanes = 8;
constexpr int chainsInFlight = 4;
constexpr int harmonicsUnrolled = 24;
#define TROMVALE_WIDEN_FLOATS(p) _mm512_maskz_cvtps_pd ((__mmask8)0xff, _mm256_loadu_ps (p))
#define TROMVALE_KERNEL_STEP TROMVALE_KERNEL_INLINE
#include "OscillatorKernel.inl"
#undef TROMVALE_KERNEL_STEP
#undef TROMVALE_WIDEN_FLOATS
} // namespace avx512_kernel
TROMVALE_TARGET_END()
#endif

Rate::Rate (double sr) noexcept
    : sampleRate (sr), vibratoIncrement (vibratoIncrementTimesRate / sr), scoopTime (scoopSeconds * sr),
      fadeInTime (vibratoFadeInSeconds * sr), taperTop (taperTopFraction * sr), taperWidth (taperWidthFraction * sr),
      // A margin far above the rounding of the taper's formula keeps the bound safe.
      untaperedBelowHz ((taperTop - taperWidth) / (double)numHarmonics * (1.0 - 1e-9))
{
}

double resonanceWeight (double hz) noexcept
{
    const double x = (hz - resonanceCentre) / resonanceWidth;
    return 1.0 + resonanceGain * std::exp (-(x * x));
}

void prepareNote (Note& note) noexcept
{
    for (size_t j = 0; j < numPlayers; ++j)
        for (size_t h = 1; h <= numHarmonics; ++h)
            note.weightOverH[j][h - 1] = note.resonance[j][h - 1] / (double)h;
}

void tuneNote (Note& note, double noteHz, double bendRatio) noexcept
{
    for (size_t j = 0; j < numPlayers; ++j)
    {
        for (size_t h = 1; h <= numHarmonics; ++h)
            note.resonance[j][h - 1] = resonanceWeight (bendRatio * noteHz * detuneFactors[j] * (double)h);

        note.playerHz[j] = bendRatio * noteHz * detuneFactors[j];
    }

    prepareNote (note);
}

namespace
{
using RenderFunction = void (*) (const Note&, const Rate&, const Stretch&, Phases&);
using EvaluateFunction = void (*) (Function, const double*, double*, double*, int);

#if TROMVALE_HAS_AVX_KERNELS
bool cpuHasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

bool cpuHasAvx512() noexcept
{
    return cpuHasAvx2() && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq") &&
           __builtin_cpu_supports ("avx512vl");
}
#endif

// The kernels, in the order of Kernel: slowest first.
struct KernelEntry
{
    const char* name;
    RenderFunction render = nullptr;       // null where this build lacks the kernel
    EvaluateFunction evaluate = nullptr;   // null too for the plain kernel, which calls libm
    bool (*cpuHasIt)() noexcept = nullptr; // null where every CPU the build runs on has it
};

constexpr KernelEntry kernels[] = {
    {"plain", renderPlain},
#if TROMVALE_HAS_VECTOR_KERNELS
    {"baseline", baseline_kernel::render, baseline_kernel::evaluate},
#else
    {"baseline"},
#endif
#if TROMVALE_HAS_AVX_KERNELS
    {"avx2", avx2_kernel::render, avx2_kernel::evaluate, cpuHasAvx2},
    {"avx512", avx512_kernel::render, avx512_kernel::evaluate, cpuHasAvx512},
#else
    {"avx2"},
    {"avx512"},
#endif
};
constexpr std::size_t numKernels = std::size (kernels);
static_assert ((std::size_t)Kernel::avx512 == numKernels - 1);

const KernelEntry* entryOf (Kernel kernel) noexcept
{
    const auto index = (std::size_t)kernel;
    return index < numKernels ? &kernels[index] : nullptr;
}
} // namespace

const char* kernelName (Kernel kernel) noexcept
{
    const auto* entry = entryOf (kernel);
    return entry != nullptr ? entry->name : "unknown";
}

bool isCompiled (Kernel kernel) noexcept
{
    const auto* entry = entryOf (kernel);
    return entry != nullptr && entry->render != nullptr;
}

bool isAvailable (Kernel kernel) noexcept
{
    const auto* entry = entryOf (kernel);
    return isCompiled (kernel) && (entry->cpuHasIt == nullptr || entry->cpuHasIt());
}

Kernel fastestKernel() noexcept
{
    for (auto index = numKernels; --index > 0;)
        if (isAvailable ((Kernel)index))
            return (Kernel)index;

    return Kernel::plain;
}

namespace
{
// What each kernel renders with on this CPU: its own render, or where it is not available, that
// of the fastest available kernel slower than it.
const auto renderers = []
{
    std::array<RenderFunction, numKernels> chosen{};
    chosen[0] = renderPlain;

    for (std::size_t index = 1; index < numKernels; ++index)
        chosen[index] = isAvailable ((Kernel)index) ? kernels[index].render : chosen[index - 1];

    return chosen;
}();

std::atomic<Kernel> chosenKernel{fastestKernel()};
} // namespace

void useKernel (Kernel kernel) noexcept
{
    chosenKernel.store (isAvailable (kernel) ? kernel : fastestKernel());
}

Kernel currentKernel() noexcept
{
    return chosenKernel.load (std::memory_order_relaxed);
}

void renderWith (Kernel kernel, const Note& note, const Rate& rate, const Stretch& stretch, Phases& phases) noexcept
{
    const auto index = (std::size_t)kernel;
    (index < numKernels ? renderers[index] : renderPlain) (note, rate, stretch, phases);
}

bool evaluate (Kernel kernel, Function function, const double* x, double* first, double* second, int count) noexcept
{
    if (!isAvailable (kernel) || entryOf (kernel)->evaluate == nullptr)
        return false;

    entryOf (kernel)->evaluate (function, x, first, second, count);
    return true;
}

void render (const Note& note, const Rate& rate, const Stretch& stretch, Phases& phases) noexcept
{
    renderWith (currentKernel(), note, rate, stretch, phases);
}
} // namespace oscillator_bank
} // namespace tromvale
