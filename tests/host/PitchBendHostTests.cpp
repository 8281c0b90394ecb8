// The pitch wheel as a VST3 host sends it: through the module's MIDI-controller parameter 129 of
// a channel. The built module's output must match the reference renderer given the wheel as a
// MIDI message at the start of the block in which the host moved the parameter.

#include "HostedPlugin.h"
#include "reference/ReferenceTrumpet.h"
#include "support/ModuleUnderTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tromvale::reference::Event;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 40;

juce::AudioProcessorParameter* wheelParameter (juce::AudioPluginInstance& instance, int channel)
{
    const juce::String name = "MIDI CC " + juce::String (channel - 1) + "|129";
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

struct WheelMove
{
    int block;
    int channel;
    float value; // the parameter's 0..1 value
};

TEST (PitchBendHost, WheelParameterBendsOnlyItsChannelLikeTheWheel)
{
    juce::String error;
    auto instance = tromvale::host::loadInstrument (tromvale::test::moduleUnderTest(), sampleRate, blockSize, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->prepareToPlay (sampleRate, blockSize);

    // The module's glue turns a value v into the wheel position min(16383, (int)(v * 16384)).
    const WheelMove moves[] = {{8, 2, 0.0f}, {16, 1, 1.0f}, {24, 2, 0.5f}, {30, 1, 0.25f}};

    std::vector<Event> events{Event::noteOn (0, 1, 69, 100), Event::noteOn (0, 2, 76, 90)};
    for (const auto& m : moves)
        events.push_back (Event::pitchWheel (
            (std::int64_t)m.block * blockSize, m.channel, std::min (16383, (int)((double)m.value * 16384.0))));

    tromvale::reference::RenderSettings settings;
    settings.sampleRate = sampleRate;
    settings.blockSize = blockSize;
    settings.numSamples = (std::int64_t)numBlocks * blockSize;
    const auto expected = tromvale::reference::render (settings, events);

    juce::AudioBuffer<float> buffer (2, blockSize);
    float peak = 0.0f;

    for (int b = 0; b < numBlocks; ++b)
    {
        for (const auto& m : moves)
        {
            if (m.block == b)
            {
                auto* p = wheelParameter (*instance, m.channel);
                ASSERT_NE (p, nullptr) << m.channel;
                p->setValueNotifyingHost (m.value);
            }
        }

        juce::MidiBuffer midi;
        if (b == 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8)100), 0);
            midi.addEvent (juce::MidiMessage::noteOn (2, 76, (juce::uint8)90), 0);
        }
        buffer.clear();
        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto index = (size_t)(b * blockSize + i);
                ASSERT_NEAR (buffer.getSample (ch, i), expected[(size_t)ch][index], 1.0e-6f)
                    << "block " << b << ", channel " << ch << ", sample " << i;
                peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
            }
        }
    }
    EXPECT_GT (peak, 0.05f);
}
} // namespace
