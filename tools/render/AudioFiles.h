#pragma once

#include "Options.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

namespace tromvale::render
{
// Writes audio as a WAV file: 32-bit float or 24-bit integer. Returns false and sets error to
// one line on failure.
bool writeWav (const juce::AudioBuffer<float>& audio,
               double sampleRate,
               SampleFormat format,
               const juce::File& file,
               juce::String& error);

bool writePng (const juce::Image& image, const juce::File& file, juce::String& error);
} // namespace tromvale::render
