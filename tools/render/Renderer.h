#pragma once

#include "Options.h"
#include "Phrase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <ostream>

namespace tromvale::render
{
// A parameter change resolved against the hosted plug-in.
struct ResolvedChange
{
    juce::int64 sample = 0;
    juce::AudioProcessorParameter* parameter = nullptr;
    float normalised = 0.0f;
};

// Plays the phrase through a prepared instance in blocks of at most blockSize samples, for
// lengthInSamples samples: each parameter change is made before the block at its sample, and the
// blocks end where BlockPlan ends them, so that every event arrives at its own sample and in order.
// progress gets the fraction done.
juce::AudioBuffer<float> renderPhrase (juce::AudioPluginInstance& instance,
                                       const juce::MidiMessageSequence& events,
                                       const std::vector<ResolvedChange>& changes,
                                       double sampleRate,
                                       int blockSize,
                                       juce::int64 lengthInSamples,
                                       const std::function<void (double)>& progress = {});

// The whole program: reads the arguments (without the program name), renders, writes the
// files. Usage goes to out, progress and the one-line errors to err. Returns the exit code.
int runCommandLine (const juce::StringArray& args, std::ostream& out, std::ostream& err);
} // namespace tromvale::render
