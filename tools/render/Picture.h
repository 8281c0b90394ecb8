#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <complex>
#include <vector>

namespace tromvale::render
{
// In-place radix-2 FFT; the size must be a power of two.
void fft (std::vector<std::complex<double>>& data);

// A picture of rendered audio: the waveform over time (every channel) above a spectrogram of
// the channels' mix on a logarithmic frequency axis, both with time and level or frequency
// axes.
juce::Image drawPicture (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::String& title);
} // namespace tromvale::render
