#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tromvale::host
{
// The Tromvale.vst3 bundle of this build tree, for the test programs (BuiltModules.cpp).
juce::File builtPluginBundle();

#if JUCE_PLUGINHOST_LV2
// The Tromvale.lv2 bundle of this build tree (Linux builds), for the test programs.
juce::File builtLv2Bundle();
#endif

// True when path names an LV2 bundle: a folder that holds a manifest.ttl. Anything else is taken
// for a VST3 module.
bool isLv2Bundle (const juce::File& path);

// Loads the first instrument that the VST3 module or the LV2 bundle at path offers, prepared for
// the given rate and block size. On failure returns null and sets error to one line that says why.
std::unique_ptr<juce::AudioPluginInstance>
loadInstrument (const juce::File& path, double sampleRate, int blockSize, juce::String& error);
} // namespace tromvale::host
