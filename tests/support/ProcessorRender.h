#pragma once

// Renders the reference renderer's event lists through the plug-in's own processor, block by
// block in the same way, so that the two outputs can be compared sample by sample.

#include "reference/ReferenceTrumpet.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace tromvale::test
{
// A processor from createPluginFilter(), prepared for the settings (rate, block size, channel
// count) with the settings' parameter values.
std::unique_ptr<juce::AudioProcessor> makePreparedProcessor (const reference::RenderSettings& settings);

// The value the plug-in holds after being set to `value`: its range may snap or round it.
float heldValue (reference::Control control, float value);

// Replaces every parameter value in the settings and events by its held value, so that the
// reference renderer sees the numbers the plug-in sees.
void useHeldValues (reference::RenderSettings& settings, std::vector<reference::Event>& events);

// Converts a reference event (time relative to its block) into a MIDI message.
juce::MidiMessage toMidi (const reference::Event& event);

// Renders the events through a fresh processor, the same way reference::render does.
std::vector<std::vector<float>> renderWithProcessor (const reference::RenderSettings& settings,
                                                     const std::vector<reference::Event>& events);
} // namespace tromvale::test
