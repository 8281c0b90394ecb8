// The processor's level stage: out = tanh(g x), with the gain g gliding to the "level" parameter
// over 20 ms. The voices' own output x comes from a pool built the same way on a parameter tree
// with the same values, rendered in the same blocks.

#include "support/EngineRig.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
using tromvale::test::EngineRig;
using tromvale::test::setValue;

struct Rendered
{
    std::vector<std::vector<float>> voices; // x, per channel
    std::vector<std::vector<float>> output; // what the processor returned
};

// Plays a chord in the first block; `levelAt` gives the level (dB) to set before each block.
template <typename LevelAt>
Rendered renderBoth (double sampleRate, int blockSize, int numBlocks, float initialLevel, LevelAt levelAt)
{
    auto processor = tromvale::test::createInstrument();
    setValue (*processor, "ensemble", 1.0f);
    setValue (*processor, "level", initialLevel);
    processor->prepareToPlay (sampleRate, blockSize);

    EngineRig rig (sampleRate);
    setValue (rig.host, "ensemble", 1.0f);

    Rendered r{std::vector<std::vector<float>> (2), std::vector<std::vector<float>> (2)};
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int b = 0; b < numBlocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            for (const int note : {55, 62, 67, 74})
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)120), 0);

        const auto x = rig.render (blockSize, midi);
        if (const auto level = levelAt (b); level.has_value())
            setValue (*processor, "level", *level);
        processor->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
        {
            r.voices[(size_t)ch].insert (
                r.voices[(size_t)ch].end(), x.getReadPointer (ch), x.getReadPointer (ch) + blockSize);
            r.output[(size_t)ch].insert (
                r.output[(size_t)ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
        }
    }
    return r;
}

float gainOf (float db)
{
    return std::pow (10.0f, db * 0.05f);
}

TEST (ProcessorLevel, FixedLevelIsTanhOfGainTimesTheVoicesFromTheFirstSample)
{
    const struct
    {
        float db;
        float gain;
    } cases[] = {{-12.0f, 0.25118864f}, {0.0f, 1.0f}, {-36.0f, 0.015848932f}, {-3.0f, 0.70794578f}};

    for (const auto& c : cases)
    {
        // The level is set before prepareToPlay: the first block starts there, with no fade-in.
        const auto r = renderBoth (48000.0, 512, 4, c.db, [] (int) { return std::optional<float>(); });
        float loudest = 0.0f;

        for (size_t ch = 0; ch < 2; ++ch)
        {
            for (size_t i = 0; i < r.voices[ch].size(); ++i)
            {
                const float x = r.voices[ch][i];
                loudest = std::max (loudest, std::abs (x));
                ASSERT_NEAR (r.output[ch][i], std::tanh (c.gain * x), 1.0e-7f) << c.db << " dB, sample " << i;
            }
        }
        EXPECT_GT (loudest, 0.2f);
    }
}

// The gain of each sample, recovered where the voices are loud enough to measure it.
std::vector<std::optional<double>> measuredGain (const Rendered& r, size_t ch)
{
    std::vector<std::optional<double>> gains (r.voices[ch].size());
    for (size_t i = 0; i < gains.size(); ++i)
        if (std::abs (r.voices[ch][i]) > 0.05f)
            gains[i] = std::atanh ((double)r.output[ch][i]) / (double)r.voices[ch][i];
    return gains;
}

TEST (ProcessorLevel, ChangesRampLinearlyOver20msTheSameOnEveryChannel)
{
    for (const auto& [rate, steps] : {std::pair{44100.0, 882}, std::pair{48000.0, 960}})
    {
        // Blocks of 100: the level goes to 0 dB before block 5 and to -6 dB before block 8,
        // 300 samples into the first ramp, which then restarts from the gain reached.
        const auto r = renderBoth (
            rate,
            100,
            30,
            -12.0f,
            [] (int b) {
                return b == 5 ? std::optional<float> (0.0f) : b == 8 ? std::optional<float> (-6.0f) : std::nullopt;
            });

        const double g0 = (double)gainOf (-12.0f), g1 = (double)gainOf (0.0f), g2 = (double)gainOf (-6.0f);
        const double reached = g0 + (g1 - g0) * 300.0 / steps;

        const auto expected = [&, steps = steps] (int i)
        {
            if (i < 500)
                return g0;
            if (i < 800)
                return g0 + (g1 - g0) * (i - 500 + 1) / steps;
            if (i < 800 + steps)
                return reached + (g2 - reached) * (i - 800 + 1) / steps;
            return g2;
        };

        const auto left = measuredGain (r, 0);
        const auto right = measuredGain (r, 1);
        int measured = 0;

        for (int i = 0; i < (int)left.size(); ++i)
        {
            for (const auto* gains : {&left, &right})
            {
                if (const auto g = (*gains)[(size_t)i])
                {
                    ++measured;
                    ASSERT_NEAR (*g, expected (i), 2.0e-5) << rate << " Hz, sample " << i;
                }
            }
        }
        EXPECT_GT (measured, 2000) << rate;
    }
}

// Loud, bright, twelve voices and more, the wheel at both ends, at every supported rate and in
// blocks of every size from one sample up.
TEST (ProcessorLevel, EveryOutputSampleIsFiniteAndWithinPlusMinusOne)
{
    const int blockPattern[] = {1, 8192, 7, 64, 4096, 333, 1, 2048, 1024, 31, 512, 8192};

    for (const double rate : {8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0})
    {
        auto processor = tromvale::test::createInstrument();
        setValue (*processor, "level", 0.0f);
        setValue (*processor, "brightness", 1.0f);
        setValue (*processor, "ensemble", 1.0f);
        setValue (*processor, "attack", 5.0f);
        setValue (*processor, "release", 30.0f);
        processor->prepareToPlay (rate, 8192);

        const auto total = (int)(rate * 0.12);
        juce::AudioBuffer<float> buffer (2, 8192);
        juce::MidiBuffer midi;
        int done = 0;

        for (int b = 0; done < total; ++b)
        {
            const int n = std::min (blockPattern[(size_t)b % std::size (blockPattern)], total - done);
            buffer.setSize (2, n, false, false, true);
            midi.clear();

            if (b == 0)
            {
                for (int i = 0; i < 14; ++i)
                    midi.addEvent (juce::MidiMessage::noteOn (1 + i % 2, 20 + 8 * i, (juce::uint8)127), 0);
                midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
                midi.addEvent (juce::MidiMessage::pitchWheel (2, 0), 0);
            }
            if (b == 3)
            {
                midi.addEvent (juce::MidiMessage::pitchWheel (1, 0), 0);
                midi.addEvent (juce::MidiMessage::pitchWheel (2, 16383), n - 1);
            }
            if (b == 6)
                midi.addEvent (juce::MidiMessage::controllerEvent (2, 123, 0), 0);

            processor->processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < n; ++i)
                {
                    const float s = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (s) && std::abs (s) <= 1.0f)
                        << rate << " Hz, block " << b << ", sample " << i << ": " << s;
                }
            }
            done += n;
        }
    }
}
} // namespace
