// The oscillator bank's vector kernels against its plain kernel (the formulas as written). The
// whole processor under each kernel is compared with the reference renderer in
// ReferenceComparisonTests.cpp.

#include "OscillatorBank.h"
#include "support/GuardedFloats.h"
#include "support/KernelParameters.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
namespace bank = tromvale::oscillator_bank;

constexpr double twoPi = 6.283185307179586476925286766559;

// One voice's worth of per-sample inputs, as the voice steps them.
struct BankCase
{
    std::string name;
    double sampleRate;
    double noteHz;
    // A frequency ratio, not a number of semitones: 1.12 is close to two semitones up (2^(2/12) =
    // 1.122) and 0.891 to two down.
    double bend;
    float velocity;
    // Where in the note the render begins: 480000 at 48 kHz is ten seconds in. The three functions
    // below take this absolute index, not one counted from the start of the render.
    std::int64_t firstSample;
    bool mono;
    std::function<float (std::int64_t)> envelope;
    std::function<float (std::int64_t)> brightness;
    std::function<float (std::int64_t)> ensemble;
};

// Built once per render, so pitch, bend and velocity stay fixed for its 3000 samples and only
// envelope, brightness and ensemble can vary.
bank::Note noteFor (const BankCase& c)
{
    bank::Note note;
    bank::tuneNote (note, c.noteHz, c.bend);
    note.velocity = c.velocity;
    return note;
}

struct BankOutput
{
    std::vector<float> left, right;
    bank::Phases phases;
};

// Renders 3000 samples in stretches of varying length (1 to 64), as the voice would.
BankOutput renderBank (bank::Kernel kernel, const BankCase& c)
{
    const juce::ScopedNoDenormals noDenormals;
    const bank::Rate rate (c.sampleRate);
    const bank::Note note = noteFor (c);
    constexpr int total = 3000;

    BankOutput out{std::vector<float> (total, 0.0f), std::vector<float> (total, 0.0f), {bank::startPhases, 1.0}};
    alignas (64) float env[bank::maxSamples], bright[bank::maxSamples], ens[bank::maxSamples];
    int lengthSeed = 7;

    for (int done = 0; done < total;)
    {
        lengthSeed = (lengthSeed * 37 + 11) % 64;
        const int count = std::min (total - done, lengthSeed + 1);
        const std::int64_t first = c.firstSample + done;

        for (int i = 0; i < bank::paddedLength (count); ++i)
        {
            const auto n = first + std::min (i, count - 1);
            env[i] = c.envelope (n);
            bright[i] = c.brightness (n);
            ens[i] = c.ensemble (n);
        }

        const bank::Stretch stretch{
            env, bright, ens, first, count, out.left.data() + done, c.mono ? nullptr : out.right.data() + done};
        bank::renderWith (kernel, note, rate, stretch, out.phases);
        done += count;
    }
    return out;
}

std::vector<BankCase> bankCases()
{
    // The inner lambda holds its own copy of v, since it outlives the call that made it.
    const auto constant = [] (float v) { return [v] (std::int64_t) { return v; }; };
    const auto attack = [] (std::int64_t n) { return std::min (1.0f, (float)n / 1000.0f); };
    // 0 up to sample 800 and 1 from sample 2300 on, so a render from 0 sees it off, moving and
    // full.
    const auto ramp = [] (std::int64_t n) { return std::clamp ((float)(n - 800) / 1500.0f, 0.0f, 1.0f); };

    return {
        {"NoteStartWithScoopAndVibratoFadeIn",
         48000.0,
         440.0,
         1.0,
         0.8f,
         0,
         false,
         attack,
         constant (0.6f),
         constant (1.0f)},
        {"HeldLongAfterScoop",
         48000.0,
         261.6,
         1.0,
         1.0f,
         480000,
         false,
         constant (0.82f),
         constant (0.6f),
         constant (1.0f)},
        // Stretches in which everything holds still, between steps of the brightness: a dark,
        // soft high note, whose harmonics reach into the taper and whose vibrato moves the
        // roll-off's exponent by more than 1/1024.
        {"HeldDarkHighNoteWithBrightnessSteps",
         48000.0,
         3000.0,
         1.0,
         0.3f,
         480000,
         false,
         constant (0.82f),
         [] (std::int64_t n) { return (n / 700) % 2 == 0 ? 0.0f : 0.5f; },
         constant (1.0f)},
        {"TaperBandAt44k", 44100.0, 4186.0, 1.0, 1.0f, 100, false, constant (1.0f), constant (1.0f), constant (1.0f)},
        {"TaperCutsMostHarmonicsAt22k",
         22050.0,
         1000.0,
         1.12,
         0.5f,
         0,
         false,
         attack,
         constant (0.3f),
         constant (1.0f)},
        {"EnsembleRampsInAcrossStretches", 48000.0, 330.0, 0.891, 0.7f, 0, false, attack, ramp, ramp},
        {"EnsembleOffSidePlayersOnlyAdvance",
         96000.0,
         196.0,
         1.0,
         0.9f,
         0,
         false,
         attack,
         constant (0.6f),
         constant (0.0f)},
        {"MonoFoldDown", 48000.0, 523.25, 1.0, 0.6f, 0, true, attack, constant (0.6f), constant (1.0f)},
        {"DarkAndSoft", 48000.0, 110.0, 1.0, 0.2f, 0, false, constant (0.2f), constant (0.0f), constant (1.0f)},
        {"LowestNote", 44100.0, 8.1758, 0.891, 1.0f, 0, false, attack, constant (1.0f), constant (1.0f)},
        {"NoteAboveTheSampleRate", 8000.0, 12543.9, 1.12, 1.0f, 0, false, attack, constant (1.0f), constant (1.0f)},
    };
}

// googletest finds this by argument-dependent lookup and prints the name in place of the bytes of
// the struct.
void PrintTo (const BankCase& c, std::ostream* os)
{
    *os << c.name;
}

using Param = std::tuple<BankCase, bank::Kernel>;

class OscillatorBankKernels : public testing::TestWithParam<Param>
{
};

TEST_P (OscillatorBankKernels, MatchThePlainKernelSampleBySample)
{
    const auto& [c, kernel] = GetParam();
    TROMVALE_SKIP_UNLESS_AVAILABLE (kernel);

    const auto plain = renderBank (bank::Kernel::plain, c);

    float loudest = 0.0f;
    for (float x : plain.left)
        loudest = std::max (loudest, std::abs (x));
    if (c.name != "NoteAboveTheSampleRate")
    {
        EXPECT_GT (loudest, 1.0e-3f) << "the case should be heard";
    }

    const auto fast = renderBank (kernel, c);

    // Each lane rounds every term to float and sums them in the formulas' order, so a vector
    // kernel's samples are the plain kernel's.
    for (size_t i = 0; i < plain.left.size(); ++i)
    {
        ASSERT_EQ (fast.left[i], plain.left[i]) << "left, sample " << i;
        ASSERT_EQ (fast.right[i], plain.right[i]) << "right, sample " << i;
    }

    EXPECT_NEAR (fast.phases.vibrato, plain.phases.vibrato, 1.0e-9);
    EXPECT_GE (fast.phases.vibrato, 0.0);
    EXPECT_LT (fast.phases.vibrato, twoPi);

    for (size_t j = 0; j < bank::numPlayers; ++j)
    {
        EXPECT_NEAR (fast.phases.players[j], plain.phases.players[j], 1.0e-9) << "player " << j;
        EXPECT_GE (fast.phases.players[j], 0.0);
        EXPECT_LT (fast.phases.players[j], 1.0);
    }

    if (c.mono)
    {
        EXPECT_EQ (fast.right, std::vector<float> (fast.right.size(), 0.0f));
    }
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          OscillatorBankKernels,
                          testing::Combine (testing::ValuesIn (bankCases()), tromvale::test::vectorKernels),
                          tromvale::test::caseAndKernel<BankCase>);
} // namespace

namespace
{
using tromvale::test::GuardedFloats;

// The stretches the guard test renders: one of each path through a kernel.
struct PathCase
{
    const char* name;
    double noteHz;
    std::int64_t firstSample;
    float ensemble;
};

constexpr PathCase pathCases[] = {
    {"NoteStartWithScoop", 440.0, 0, 1.0f},     // the general path: scoop and vibrato fade-in
    {"HeldSteady", 261.6, 480000, 1.0f},        // the steady path
    {"HeldInTheTaper", 4186.0, 480000, 1.0f},   // harmonics tapered
    {"EnsembleOffSidesSilent", 330.0, 0, 0.0f}, // the side players skipped
};

// One stretch of numSamples rendered at offset floats into guarded output, from guarded inputs
// of exactly the padded length: the left and right channel (right empty for mono).
std::vector<float> renderGuarded (bank::Kernel kernel, const PathCase& c, int numSamples, int offset, bool mono)
{
    const bank::Rate rate (44100.0);
    bank::Note note;
    bank::tuneNote (note, c.noteHz, 1.0);
    note.velocity = 0.8f;

    const int padded = bank::paddedLength (numSamples);
    GuardedFloats envelope (padded, offset, 0.8f), brightness (padded, offset, 0.6f),
        ensemble (padded, offset, c.ensemble);
    GuardedFloats left (numSamples, offset, 0.25f), right (numSamples, offset, -0.25f);

    bank::Phases phases{bank::startPhases, 1.0};
    const bank::Stretch stretch{envelope.data(),
                                brightness.data(),
                                ensemble.data(),
                                c.firstSample,
                                numSamples,
                                left.data(),
                                mono ? nullptr : right.data()};
    bank::renderWith (kernel, note, rate, stretch, phases);

    EXPECT_TRUE (left.guardsIntact() && right.guardsIntact() && envelope.guardsIntact() && brightness.guardsIntact() &&
                 ensemble.guardsIntact())
        << "a write outside the arrays";

    std::vector<float> out (left.data(), left.data() + numSamples);
    if (!mono)
        out.insert (out.end(), right.data(), right.data() + numSamples);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return std::isfinite (x); }));
    if (mono)
    {
        EXPECT_TRUE (std::all_of (right.data(), right.data() + numSamples, [] (float x) { return x == -0.25f; }));
    }
    return out;
}

class OscillatorBankGuards : public testing::TestWithParam<bank::Kernel>
{
};

// Every stretch length at every float offset of its arrays, on every path, stereo and mono: the
// kernel touches only its arrays (its inputs up to their padded length, its outputs up to the
// stretch's), and where the arrays lie changes no sample.
TEST_P (OscillatorBankGuards, TouchOnlyTheirArraysAtEveryLengthAndAlignment)
{
    const auto kernel = GetParam();
    TROMVALE_SKIP_UNLESS_AVAILABLE (kernel);
    const juce::ScopedNoDenormals noDenormals;

    for (const auto& c : pathCases)
        for (const bool mono : {false, true})
            for (int numSamples = 1; numSamples <= bank::maxSamples; ++numSamples)
            {
                const auto aligned = renderGuarded (kernel, c, numSamples, 0, mono);
                for (int offset = 1; offset < bank::padding; ++offset)
                    ASSERT_EQ (renderGuarded (kernel, c, numSamples, offset, mono), aligned)
                        << c.name << (mono ? ", mono" : "") << ", " << numSamples << " samples at offset " << offset;
                if (HasFailure())
                    return;
            }
}

INSTANTIATE_TEST_SUITE_P (
    Kernels,
    OscillatorBankGuards,
    testing::Values (bank::Kernel::plain, bank::Kernel::baseline, bank::Kernel::avx2, bank::Kernel::avx512),
    [] (const testing::TestParamInfo<bank::Kernel>& p) { return std::string (bank::kernelName (p.param)); });

class OscillatorBankSteadyPath : public testing::TestWithParam<bank::Kernel>
{
};

// Through a held note whose envelope and brightness hold still, a stretch takes the steady path;
// the same stretch with a different value in its padding (which renders nothing) takes the
// general path. A thousand stretches of held notes across the range give the same samples and
// phases on both, bit for bit.
TEST_P (OscillatorBankSteadyPath, GivesTheGeneralPathsOutputBitForBit)
{
    const auto kernel = GetParam();
    TROMVALE_SKIP_UNLESS_AVAILABLE (kernel);
    const juce::ScopedNoDenormals noDenormals;

    constexpr int numSamples = bank::maxSamples - 1; // one sample of padding
    constexpr int stretches = 1000;
    const bank::Rate rate (48000.0);

    for (const double noteHz : {65.4, 261.6, 523.3, 1046.5, 2093.0})
    {
        bank::Note note;
        bank::tuneNote (note, noteHz, 1.0);
        note.velocity = 0.9f;

        std::vector<float> out[2];
        bank::Phases phases[2] = {{bank::startPhases, 1.0}, {bank::startPhases, 1.0}};

        for (int path = 0; path < 2; ++path)
        {
            out[path].assign ((size_t)(numSamples * stretches * 2), 0.0f);
            alignas (64) float envelope[bank::maxSamples], brightness[bank::maxSamples], ensemble[bank::maxSamples];
            std::fill (std::begin (envelope), std::end (envelope), 0.82f);
            std::fill (std::begin (brightness), std::end (brightness), 0.6f);
            std::fill (std::begin (ensemble), std::end (ensemble), 1.0f);
            if (path == 1)
                envelope[numSamples] = 0.5f; // the general path

            for (int k = 0; k < stretches; ++k)
            {
                float* const left = out[path].data() + (size_t)(2 * k * numSamples);
                const bank::Stretch stretch{envelope,
                                            brightness,
                                            ensemble,
                                            480000 + (std::int64_t)k * numSamples,
                                            numSamples,
                                            left,
                                            left + numSamples};
                bank::renderWith (kernel, note, rate, stretch, phases[path]);
            }
        }

        ASSERT_EQ (out[0], out[1]) << noteHz << " Hz";
        EXPECT_EQ (phases[0].players, phases[1].players) << noteHz << " Hz";
        EXPECT_EQ (phases[0].vibrato, phases[1].vibrato) << noteHz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Kernels,
                          OscillatorBankSteadyPath,
                          tromvale::test::vectorKernels,
                          [] (const testing::TestParamInfo<bank::Kernel>& p)
                          { return std::string (bank::kernelName (p.param)); });

// The CPU's own word on its instructions, read apart from the bank's detection (Linux only).
std::string cpuFlags()
{
    std::ifstream cpuinfo ("/proc/cpuinfo");
    for (std::string line; std::getline (cpuinfo, line);)
        if (line.rfind ("flags", 0) == 0)
            return line + " ";
    return {};
}

// On x86-64 every build, the sanitizer builds included, holds every kernel, and picks the one that
// the release build picks on the same CPU: the widest that the CPU's flags allow.
TEST (OscillatorBankChoice, EveryKernelIsCompiledAndTheWidestTheCpuHasIsChosen)
{
#if defined(__x86_64__)
    for (const auto kernel : {bank::Kernel::plain, bank::Kernel::baseline, bank::Kernel::avx2, bank::Kernel::avx512})
        EXPECT_TRUE (bank::isCompiled (kernel)) << bank::kernelName (kernel);

    const auto flags = cpuFlags();
    if (flags.empty())
        GTEST_SKIP() << "no /proc/cpuinfo to read the CPU's flags from";
    const auto has = [&] (const char* flag)
    { return flags.find (std::string (" ") + flag + " ") != std::string::npos; };

    const bool avx2 = has ("avx2") && has ("fma");
    const bool avx512 = avx2 && has ("avx512f") && has ("avx512dq") && has ("avx512vl");
    const auto expected = avx512 ? bank::Kernel::avx512 : (avx2 ? bank::Kernel::avx2 : bank::Kernel::baseline);

    EXPECT_EQ (bank::isAvailable (bank::Kernel::avx2), avx2);
    EXPECT_EQ (bank::isAvailable (bank::Kernel::avx512), avx512);
    EXPECT_STREQ (bank::kernelName (bank::fastestKernel()), bank::kernelName (expected));
    RecordProperty ("kernel", bank::kernelName (bank::fastestKernel()));
#else
    GTEST_SKIP() << "the AVX2 and AVX-512 kernels are x86-64's";
#endif
}
} // namespace
