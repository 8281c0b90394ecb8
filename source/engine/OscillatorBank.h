#pragma once

#include <array>
#include <cstdint>

namespace tromvale
{
// The oscillator bank of one voice: three ensemble players of 24 harmonics, rendered for a
// stretch of samples whose envelope, smoothed brightness and ensemble amounts and vibrato phases
// the voice has already stepped through (those are sequential and cheap; everything costly here
// is independent from sample to sample, so the fast kernels put consecutive samples into vector
// lanes).
namespace oscillator_bank
{
constexpr int numPlayers = 3;
constexpr int numHarmonics = 24;

// Player 0 is in tune; 1 is flat and panned left, 2 is sharp and panned right.
constexpr std::array<double, numPlayers> detuneFactors{1.0, 0.996, 1.0045};

// Each player's phase at note-on, in cycles.
constexpr std::array<double, numPlayers> startPhases{0.0, 0.23, 0.57};

// A stretch holds at most this many samples; input arrays hold a whole number of `padding`
// entries, those past the stretch repeating its last sample.
constexpr int maxSamples = 64;
constexpr int padding = 16;

constexpr int paddedLength (int numSamples) noexcept
{
    return (numSamples + padding - 1) / padding * padding;
}

// What stays fixed while a note sounds, until the next pitch-wheel message.
struct Note
{
    std::array<double, numPlayers> playerHz{};                              // bend x note x detune
    std::array<std::array<double, numHarmonics>, numPlayers> resonance{};   // weight of harmonic h
    std::array<std::array<double, numHarmonics>, numPlayers> weightOverH{}; // resonance / h
    float velocity = 0.0f;
};

// Derived from the sample rate once per render call.
struct Rate
{
    explicit Rate (double sampleRate) noexcept;

    double sampleRate;
    double vibratoIncrement;
    double scoopTime;
    double fadeInTime;
    double taperTop;
    double taperWidth;
    double untaperedBelowHz; // below this frequency all 24 harmonics have a taper of exactly 1
};

// A stretch's buffers: the per-sample values from the voice's sequential pass, and the output
// its samples are added into.
struct Stretch
{
    const float* envelope = nullptr;
    const float* brightness = nullptr;
    const float* ensemble = nullptr;
    std::int64_t firstSampleIndex = 0; // samples since note-on at the stretch's first sample
    int numSamples = 0;                // 1 to maxSamples
    float* left = nullptr;
    float* right = nullptr; // null: a mono fold-down into left
};

// The oscillator state that carries from one stretch to the next.
struct Phases
{
    std::array<double, numPlayers> players = startPhases; // in cycles, in [0, 1)
    double vibrato = 0.0;                                 // in radians, in [0, 2 pi)
};

enum class Kernel
{
    plain,    // the formulas as written: scalar double, libm, a division per term
    baseline, // two double lanes, the SSE2 that every x86-64 has (or the target's generic vectors)
    avx2,     // four double lanes with FMA, on CPUs that have AVX2 and FMA
    avx512,   // eight double lanes, on CPUs that have AVX-512 (F, DQ, VL)
};

// The fixed resonance around 1500 Hz: the weight of a harmonic at hz,
// 1 + 1.5 exp(-((hz - 1500) / 1100)^2).
double resonanceWeight (double hz) noexcept;

// Fills the note's derived tables from playerHz and resonance.
void prepareNote (Note& note) noexcept;

// Sets playerHz and the resonance weights for a note of noteHz under a pitch-bend ratio, then
// fills the derived tables.
void tuneNote (Note& note, double noteHz, double bendRatio) noexcept;

// The vector kernels' own exponentials and sines and cosines (OscillatorKernel.inl), reachable
// for the tests of their stated accuracy.
enum class Function
{
    exp,             // exp(x) for x <= 709 (0 below -708)
    expNearZero,     // exp(x) for |x| <= 1/25
    expVeryNearZero, // exp(x) for |x| <= 1/1024
    sinCos,          // sin x and cos x for |x| < 2^20
    sinCosOfCycles,  // sin 2 pi p and cos 2 pi p for |p| < 2^49
};

// Evaluates one of them with the given kernel for count values: first receives exp(x) or the
// sine, second (unless null) the cosine. False, with nothing written, for the plain kernel, which
// calls the C library's functions, and for a kernel this CPU lacks.
bool evaluate (Kernel kernel, Function function, const double* x, double* first, double* second, int count) noexcept;

// The kernel's name, for test names and benchmark labels.
const char* kernelName (Kernel kernel) noexcept;

// Adds the stretch's samples into its output and advances the phases. Uses the kernel chosen
// with useKernel, by default the fastest available.
void render (const Note& note, const Rate& rate, const Stretch& stretch, Phases& phases) noexcept;

// The same with a given kernel; an unavailable one falls back to the fastest available kernel
// slower than it.
void renderWith (Kernel kernel, const Note& note, const Rate& rate, const Stretch& stretch, Phases& phases) noexcept;

// Whether this build holds the kernel's code: the vector kernels need GCC's or clang's vector
// extensions, the AVX2 and AVX-512 ones an x86-64 target as well.
bool isCompiled (Kernel kernel) noexcept;

// Whether the kernel is compiled and this CPU has its instructions.
bool isAvailable (Kernel kernel) noexcept;
Kernel fastestKernel() noexcept;

// Process-wide choice, for tests and benchmarks that compare kernels; not for the audio thread
// while audio runs.
void useKernel (Kernel kernel) noexcept;
Kernel currentKernel() noexcept;
} // namespace oscillator_bank
} // namespace tromvale
