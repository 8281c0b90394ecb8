// The processor's audio block at 0, 1, 4 and 12 sounding voices, and beside it the same notes
// rendered by every oscillator kernel this CPU runs and by the independent reference renderer of
// the tests. At the end it prints each kernel's speed-up over the reference renderer and its
// cost per partial in nanoseconds, in the core's clock cycles and in time-stamp counter ticks.

#include "OscillatorBank.h"
#include "reference/ReferenceTrumpet.h"
#include "support/ProcessorRender.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#if defined(__x86_64__) || defined(_M_X64)
#include <x86intrin.h>
#define TROMVALE_HAS_TSC 1
#else
#define TROMVALE_HAS_TSC 0
#endif

namespace
{
namespace bank = tromvale::oscillator_bank;
using tromvale::reference::Controls;
using tromvale::reference::Event;

constexpr int partialsPerPlayer = bank::numHarmonics;

enum class Engine
{
    processor, // the plug-in as built: the fastest kernel this CPU has
    processorWithKernel,
    reference, // the independent plain renderer of the tests
};

struct Scenario
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int voices = 0;
    bool ensemble = false;
    Engine engine = Engine::processor;
    bank::Kernel kernel = bank::Kernel::plain; // for processorWithKernel
};

using bank::kernelName;

std::string nameOf (const Scenario& s)
{
    std::string engine = s.engine == Engine::processor   ? "engine"
                         : s.engine == Engine::reference ? "reference"
                                                         : std::string ("kernel:") + kernelName (s.kernel);
    return "processBlock/" + engine + "/" + std::to_string ((int)s.sampleRate / 1000) +
           "kHz/block:" + std::to_string (s.blockSize) + "/voices:" + std::to_string (s.voices) +
           "/ensemble:" + (s.ensemble ? "on" : "off");
}

Controls controlsOf (const Scenario& s)
{
    Controls c;
    c.brightness = 0.6f;
    c.ensemble = s.ensemble ? 1.0f : 0.0f;
    return c;
}

// A spread chord, held for as long as the benchmark runs (the envelope sustains).
std::vector<Event> noteOns (int voices)
{
    std::vector<Event> events;
    for (int v = 0; v < voices; ++v)
        events.push_back (Event::noteOn (0, 1, 48 + 2 * v, 100));
    return events;
}

std::uint64_t timestamp()
{
#if TROMVALE_HAS_TSC
    return __rdtsc();
#else
    return 0;
#endif
}

// The core's clock in GHz, from a chain of dependent integer additions (one per cycle on every
// x86-64 core) timed by the steady clock: the highest of three tries of about a millisecond, as
// an interruption can only slow one down. 0 where there is no such loop.
double coreGigahertz()
{
#if TROMVALE_HAS_TSC && defined(__GNUC__)
    constexpr long additions = 1L << 22;
    double best = 0.0;

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        std::uint64_t x = 0;
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < additions; i += 8)
            asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                         "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                         : "+r"(x));
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        best = std::max (best, (double)additions / seconds.count() * 1e-9);
    }

    return best;
#else
    return 0.0;
#endif
}

// The CPU time used so far, in seconds: the process's (std::clock) on POSIX systems; on Windows,
// where std::clock gives wall time, the thread's (the benchmarks run on one), as Google
// Benchmark reads it there.
double cpuSeconds()
{
#ifdef _WIN32
    FILETIME creation, exit, kernel, user;
    if (GetThreadTimes (GetCurrentThread(), &creation, &exit, &kernel, &user) == 0)
        return 0.0;
    const auto hundredsOfNanoseconds = [] (FILETIME t)
    { return (double)(((std::uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime); };
    return (hundredsOfNanoseconds (kernel) + hundredsOfNanoseconds (user)) * 1e-7;
#else
    return (double)std::clock() / CLOCKS_PER_SEC;
#endif
}

// Counters from the CPU time of the timed loop (cpuSeconds), plus the time-stamp counter's ticks
// across it (wall clock, at the CPU's nominal rate) and the core's cycles (the CPU time at the
// clock measured before and after the loop).
void setCounters (benchmark::State& state, const Scenario& s, double seconds, std::uint64_t tscTicks, double gigahertz)
{
    const auto blocks = (double)state.iterations();
    if (seconds <= 0.0 || blocks <= 0.0)
        return;

    state.counters["rt_factor"] = blocks * s.blockSize / s.sampleRate / seconds;
    if (gigahertz > 0.0)
        state.counters["GHz"] = gigahertz;

    // The partials that sound: 24 per player, three players with the ensemble on, one without.
    const double partials = s.voices * (s.ensemble ? bank::numPlayers : 1) * partialsPerPlayer;
    if (partials <= 0.0)
        return;

    const double partialSamples = partials * s.blockSize * blocks;
    state.counters["ns/partial"] = seconds * 1e9 / partialSamples;
    if (gigahertz > 0.0)
        state.counters["cyc/partial"] = seconds * gigahertz * 1e9 / partialSamples;
    if (tscTicks > 0)
        state.counters["tsc/partial"] = (double)tscTicks / partialSamples;
}

// Runs the timed loop of one benchmark and sets its counters.
template <typename RenderBlock> void timeBlocks (benchmark::State& state, const Scenario& s, RenderBlock&& renderBlock)
{
    const double clockBefore = coreGigahertz();
    const auto cpuStart = cpuSeconds();
    const auto start = timestamp();
    for (auto _ : state)
        renderBlock();
    const auto tscTicks = timestamp() - start;
    const auto seconds = cpuSeconds() - cpuStart;
    setCounters (state, s, seconds, tscTicks, 0.5 * (clockBefore + coreGigahertz()));
}

void runProcessor (benchmark::State& state, const Scenario& s)
{
    tromvale::reference::RenderSettings settings;
    settings.sampleRate = s.sampleRate;
    settings.blockSize = s.blockSize;
    settings.numChannels = 2;
    settings.controls = controlsOf (s);

    if (s.engine == Engine::processorWithKernel)
        bank::useKernel (s.kernel);
    else
        bank::useKernel (bank::fastestKernel());

    const auto processor = tromvale::test::makePreparedProcessor (settings);
    juce::AudioBuffer<float> buffer (2, s.blockSize);
    juce::MidiBuffer midi;

    for (const auto& e : noteOns (s.voices))
        midi.addEvent (tromvale::test::toMidi (e), 0);

    // Past the attack and decay, so that every block is the same work.
    for (int warm = 0; warm < (int)(0.2 * s.sampleRate) / s.blockSize + 1; ++warm)
    {
        processor->processBlock (buffer, midi);
        midi.clear();
    }

    timeBlocks (state,
                s,
                [&]
                {
                    processor->processBlock (buffer, midi);
                    benchmark::DoNotOptimize (buffer.getReadPointer (0));
                });
    bank::useKernel (bank::fastestKernel());
}

void runReference (benchmark::State& state, const Scenario& s)
{
    tromvale::reference::Renderer renderer (s.sampleRate, controlsOf (s));
    std::vector<float> left ((size_t)s.blockSize), right ((size_t)s.blockSize);
    float* channels[] = {left.data(), right.data()};

    renderer.processBlock (channels, 2, s.blockSize, noteOns (s.voices));
    const std::vector<Event> none;
    for (int warm = 0; warm < (int)(0.2 * s.sampleRate) / s.blockSize; ++warm)
        renderer.processBlock (channels, 2, s.blockSize, none);

    timeBlocks (state,
                s,
                [&]
                {
                    renderer.processBlock (channels, 2, s.blockSize, none);
                    benchmark::DoNotOptimize (left.data());
                });
}

// Keeps the figures of every benchmark, for the table printed at the end.
class Reporter : public benchmark::ConsoleReporter
{
public:
    struct Figures
    {
        double nanosecondsPerBlock = 0.0; // every benchmark reports in nanoseconds
        std::map<std::string, double> counters;
    };

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
            {
                // With repetitions, the fastest of them: the one least disturbed by other work.
                const auto name = run.run_name.function_name;
                const auto found = fastest.find (name);
                if (found == fastest.end() || run.GetAdjustedCPUTime() < found->second.nanosecondsPerBlock)
                {
                    Figures figures{run.GetAdjustedCPUTime(), {}};
                    for (const auto& [counter, value] : run.counters)
                        figures.counters[counter] = value.value;
                    fastest[name] = figures;
                }
            }

        ConsoleReporter::ReportRuns (runs);
    }

    const Figures* find (const std::string& name) const
    {
        const auto found = fastest.find (name);
        return found == fastest.end() ? nullptr : &found->second;
    }

private:
    std::map<std::string, Figures> fastest;
};

void registerAll (std::vector<Scenario>& all)
{
    for (const auto& s : all)
        benchmark::RegisterBenchmark (nameOf (s).c_str(),
                                      [s] (benchmark::State& state)
                                      {
                                          if (s.engine == Engine::reference)
                                              runReference (state, s);
                                          else
                                              runProcessor (state, s);
                                      })
            ->Unit (benchmark::kNanosecond);
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    std::vector<Scenario> all;
    for (const auto& [rate, block] : {std::pair{48000.0, 512}, std::pair{96000.0, 512}, std::pair{48000.0, 64}})
        for (int voices : {0, 1, 4, 12})
            for (bool ensemble : {false, true})
                all.push_back ({rate, block, voices, ensemble, Engine::processor, bank::Kernel::plain});

    // Side by side at full polyphony: every kernel this CPU runs, and the reference renderer.
    std::vector<Scenario> sideBySide;
    for (bool ensemble : {false, true})
    {
        for (auto kernel : {bank::Kernel::plain, bank::Kernel::baseline, bank::Kernel::avx2, bank::Kernel::avx512})
            if (bank::isAvailable (kernel))
                sideBySide.push_back ({48000.0, 512, 12, ensemble, Engine::processorWithKernel, kernel});

        sideBySide.push_back ({48000.0, 512, 12, ensemble, Engine::reference, bank::Kernel::plain});
    }
    all.insert (all.end(), sideBySide.begin(), sideBySide.end());

    registerAll (all);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nFastest kernel on this CPU: %s (the engine). 12 voices, 48 kHz, 512-sample blocks, the fastest "
                 "of each benchmark's repetitions; cycles from the core clock measured by dependent additions:\n",
                 kernelName (bank::fastestKernel()));
    for (bool ensemble : {false, true})
    {
        const Scenario referenceScenario{48000.0, 512, 12, ensemble, Engine::reference, bank::Kernel::plain};
        const auto* reference = reporter.find (nameOf (referenceScenario));
        if (reference == nullptr)
            continue;

        std::printf ("  ensemble %-4s  time/block  vs reference  ns/partial  cycles/partial  tsc/partial  core GHz\n",
                     ensemble ? "on" : "off");
        for (const auto& s : sideBySide)
        {
            const auto* figures = s.ensemble == ensemble ? reporter.find (nameOf (s)) : nullptr;
            if (figures == nullptr)
                continue;

            const auto counter = [figures] (const char* name)
            {
                const auto found = figures->counters.find (name);
                return found == figures->counters.end() ? 0.0 : found->second;
            };
            std::printf ("  %-13s %8.0f us %11.1fx %11.3f %15.2f %12.2f %9.2f\n",
                         s.engine == Engine::reference ? "reference" : kernelName (s.kernel),
                         figures->nanosecondsPerBlock * 1e-3,
                         reference->nanosecondsPerBlock / figures->nanosecondsPerBlock,
                         counter ("ns/partial"),
                         counter ("cyc/partial"),
                         counter ("tsc/partial"),
                         counter ("GHz"));
        }
    }

    benchmark::Shutdown();
    return 0;
}
