#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace tromvale
{
// What the standalone application says when the audio device that its settings name (the set-up
// the framework saves: a DEVICESETUP element) is not the one open after the start, because the
// framework could not open it and fell back to another, or to none: a notice naming both, or
// empty where the named device is open or the settings name none.
juce::String unopenedDeviceNotice (const juce::XmlElement* savedSetup, const juce::AudioIODevice* opened);
} // namespace tromvale
