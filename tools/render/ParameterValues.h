#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tromvale::render
{
// The hosted parameter for an ID as the plug-in names it ("level"). A VST3 module built with
// JUCE numbers its parameters by a hash of that ID, and LV2 names them by URI; the host-side ID
// (the number or the URI) and the display name are accepted too. Null if none matches.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id);

// The normalised value for a value in the parameter's own units ("-6" for -6 dB; "1", "on" or
// "true" for a switch). On failure returns false and sets error to one line.
bool normalisedValueFor (const juce::AudioProcessorParameter& parameter,
                         const juce::String& id,
                         const juce::String& value,
                         float& normalised,
                         juce::String& error);
} // namespace tromvale::render
