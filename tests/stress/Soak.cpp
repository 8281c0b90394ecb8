// Soak run through the built module, hosted as a DAW hosts it: random MIDI on all channels
// (note storms, pedals, pitch wheel, All Sound Off, All Notes Off), random parameter
// automation, random block sizes and the odd prepareToPlay or reset, for a fixed wall-clock
// time. Checks that every sample is finite and within [-1, 1], that the output falls silent
// within the tail the module reports (the longest release) after the last note ends, and that
// the heap does not grow.
//
//     tromvale_soak [--seconds N] [--seed N]
#include "HostedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int maxBlockSize = 2048;
// Events land on sample offsets inside a block; one more block is allowed on top of the release.
constexpr double silenceMarginSeconds = maxBlockSize / 44100.0;
// Heap in use may vary by this much between quiet phases without counting as growth.
constexpr size_t heapSlackBytes = 2u << 20;

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

class Soak
{
public:
    Soak (juce::AudioPluginInstance& pluginToDrive, unsigned seed) : plugin (pluginToDrive), random (seed)
    {
        midi.ensureSize (8192);
        buffer.setSize (2, maxBlockSize);
        prepare (48000.0, 512);
    }

    // Returns an empty string, or what went wrong.
    std::string run (Clock::duration wallTime)
    {
        const auto end = Clock::now() + wallTime;
        std::optional<size_t> baselineHeap;

        while (Clock::now() < end)
        {
            if (auto failure = storm (std::uniform_real_distribution<double> (0.5, 4.0) (random)); !failure.empty())
                return failure;

            if (auto failure = fallSilent(); !failure.empty())
                return failure;

            // The first quiet phase sets the baseline: by then every code path has run once.
            const auto heap = heapInUse();

            if (!baselineHeap)
                baselineHeap = heap;
            else if (heap > *baselineHeap + heapSlackBytes)
                return "the heap grew from " + std::to_string (*baselineHeap) + " to " + std::to_string (heap) +
                       " bytes";

            ++quietPhases;
        }

        return {};
    }

    double audioSeconds = 0.0;
    long long blocks = 0;
    int quietPhases = 0;

private:
    void prepare (double newRate, int newBlockSize)
    {
        plugin.releaseResources();
        plugin.prepareToPlay (newRate, newBlockSize);
        sampleRate = newRate;
        blockSize = newBlockSize;
        held.clear();
    }

    int randomInt (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); }
    bool chance (double p) { return std::uniform_real_distribution<double> (0.0, 1.0) (random) < p; }

    void addRandomEvents (int numSamples)
    {
        const int count = chance (0.1) ? randomInt (10, 40) : randomInt (0, 4);

        // In time order, so that the notes held afterwards are the notes the plug-in holds.
        std::vector<int> times ((size_t)count);

        for (auto& time : times)
            time = randomInt (0, numSamples - 1);

        std::sort (times.begin(), times.end());

        for (const int time : times)
        {
            const int channel = randomInt (1, 16);
            const int kind = randomInt (0, 99);

            if (kind < 45)
            {
                const int note = randomInt (0, 127);
                midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8)randomInt (1, 127)), time);
                held.insert ({channel, note});
            }
            else if (kind < 80 && !held.empty())
            {
                auto it = held.begin();
                std::advance (it, randomInt (0, (int)held.size() - 1));
                // A note-on of velocity 0 is a note-off too.
                midi.addEvent (chance (0.2) ? juce::MidiMessage::noteOn (it->first, it->second, (juce::uint8)0)
                                            : juce::MidiMessage::noteOff (it->first, it->second),
                               time);
                held.erase (it);
            }
            else if (kind < 88)
            {
                midi.addEvent (juce::MidiMessage::pitchWheel (channel, randomInt (0, 16383)), time);
            }
            else if (kind < 94)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, chance (0.5) ? 127 : 0), time);
            }
            else if (kind < 97)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (channel, 66, chance (0.5) ? 127 : 0), time);
            }
            else if (kind < 98)
            {
                midi.addEvent (juce::MidiMessage::allSoundOff (channel), time);
            }
            else
            {
                midi.addEvent (juce::MidiMessage::allNotesOff (channel), time);
            }
        }
    }

    void automate()
    {
        // The instrument's own five parameters come first in the host's list; the bypass and
        // the MIDI-controller parameters are left alone.
        const auto& parameters = plugin.getParameters();

        for (int i = 0; i < juce::jmin (5, parameters.size()); ++i)
            if (chance (0.3))
                parameters[i]->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
    }

    // Renders one block; samples at or after silentFrom (in samples of the current run) must be
    // exact zeros.
    std::string render (int numSamples, long long silentFrom)
    {
        buffer.setSize (2, numSamples, false, false, true);
        plugin.processBlock (buffer, midi);
        midi.clear();

        // The host's message thread gets its turn now and then: the glue posts to it.
        if (++blocks % 64 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const float x = buffer.getSample (ch, i);

                if (!(x >= -1.0f && x <= 1.0f))
                    return "sample " + std::to_string (x) + " is NaN or outside [-1, 1]";

                if (position + i >= silentFrom && x != 0.0f)
                    return "still sounding " + std::to_string ((double)(position + i - silentFrom) / sampleRate) +
                           " s after the release should have ended";
            }
        }

        position += numSamples;
        audioSeconds += numSamples / sampleRate;
        return {};
    }

    std::string storm (double seconds)
    {
        const long long end = position + (long long)(seconds * sampleRate);

        while (position < end)
        {
            if (chance (0.002))
                prepare (std::array<double, 4>{44100.0, 48000.0, 88200.0, 96000.0}[(size_t)randomInt (0, 3)],
                         std::array<int, 5>{32, 128, 512, 1024, maxBlockSize}[(size_t)randomInt (0, 4)]);
            else if (chance (0.002))
            {
                plugin.reset();
                held.clear();
            }

            automate();
            const int numSamples = randomInt (1, blockSize);
            addRandomEvents (numSamples);

            if (auto failure = render (numSamples, std::numeric_limits<long long>::max()); !failure.empty())
                return failure;
        }

        return {};
    }

    // Ends every note and lifts every pedal, then renders past the longest release with
    // automation still running; from then on the output must be silent.
    std::string fallSilent()
    {
        for (const auto& [channel, note] : held)
            midi.addEvent (juce::MidiMessage::noteOff (channel, note), 0);

        for (int channel = 1; channel <= 16; ++channel)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 66, 0), 0);
        }

        held.clear();
        const long long silentFrom =
            position + (long long)((plugin.getTailLengthSeconds() + silenceMarginSeconds) * sampleRate);
        const long long end = silentFrom + (long long)(0.2 * sampleRate);

        while (position < end)
        {
            automate();

            if (auto failure = render (randomInt (1, blockSize), silentFrom); !failure.empty())
                return failure;
        }

        return {};
    }

    juce::AudioPluginInstance& plugin;
    std::mt19937 random;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::set<std::pair<int, int>> held;
    double sampleRate = 48000.0;
    int blockSize = 512;
    long long position = 0;
};
} // namespace

int main (int argc, char** argv)
{
    double seconds = 30.0;
    unsigned seed = 1;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];

        if (option == "--seconds")
            seconds = std::atof (argv[i + 1]);
        else if (option == "--seed")
            seed = (unsigned)std::strtoul (argv[i + 1], nullptr, 10);
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    juce::String error;
    auto plugin = tromvale::host::loadInstrument (tromvale::host::builtPluginBundle(), 48000.0, 512, error);

    if (plugin == nullptr)
    {
        std::fprintf (stderr, "soak: %s\n", error.toRawUTF8());
        return 1;
    }

    plugin->enableAllBuses();
    Soak soak (*plugin, seed);
    const auto failure = soak.run (std::chrono::milliseconds ((long long)(seconds * 1000.0)));

    std::printf ("soak: seed %u, %.0f s of audio in %lld blocks, %d quiet phases\n",
                 seed,
                 soak.audioSeconds,
                 soak.blocks,
                 soak.quietPhases);

    if (!failure.empty())
    {
        std::fprintf (stderr, "soak: FAILED: %s\n", failure.c_str());
        return 1;
    }

    return 0;
}
