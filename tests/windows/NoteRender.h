#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// One note rendered through a hosted module, the same way on every platform, so that a Windows
// render can be compared with the Linux render sample by sample.
namespace tromvale::crosscheck
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// Plays A4 at velocity 100 on channel 1 for 0.5 s, then lets it ring out; 1.2 s of stereo.
juce::AudioBuffer<float> renderNote (juce::AudioPluginInstance& plugin);

// A render as a file: "TRVR", channel count, sample count (32-bit little-endian), then each
// channel's samples as 32-bit little-endian floats.
bool writeRender (const juce::AudioBuffer<float>& audio, const juce::File& file);
bool readRender (const juce::File& file, juce::AudioBuffer<float>& audio);
} // namespace tromvale::crosscheck
