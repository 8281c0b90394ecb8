#pragma once

#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace tromvale::test
{
// The instrument at path, loaded as a host loads it and prepared to play; null, with a failed
// expectation that says why, if it cannot be loaded.
inline std::unique_ptr<juce::AudioPluginInstance>
loadPrepared (const juce::File& path, double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = host::loadInstrument (path, sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;

    if (instance != nullptr)
        instance->prepareToPlay (sampleRate, blockSize);

    return instance;
}

// Plays blocks of the given size in stereo, with a chord (G3, C4, E4 at velocity 110) struck at
// sample offset of block firstBlock; returns everything played.
inline juce::AudioBuffer<float>
playChord (juce::AudioPluginInstance& instance, int blocks, int blockSize, int firstBlock, int offset)
{
    juce::AudioBuffer<float> played (2, blocks * blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        juce::MidiBuffer midi;

        if (b == firstBlock)
            for (int note : {55, 60, 64})
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)110), offset);

        instance.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            played.copyFrom (ch, b * blockSize, buffer, ch, 0, blockSize);
    }

    return played;
}
} // namespace tromvale::test
