#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tromvale::host
{
// The Tromvale.vst3 bundle of this build tree.
juce::File builtPluginBundle();

// Loads the first instrument that the VST3 module at path offers, prepared for the given rate
// and block size. On failure returns null and sets error to one line that says why.
std::unique_ptr<juce::AudioPluginInstance>
loadInstrument (const juce::File& path, double sampleRate, int blockSize, juce::String& error);
} // namespace tromvale::host
