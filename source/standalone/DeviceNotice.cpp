#include "DeviceNotice.h"

namespace tromvale
{
namespace
{
juce::String named (const juce::String& device, const juce::String& type)
{
    return device.quoted() + (type.isNotEmpty() ? " (" + type + ")" : juce::String());
}
} // namespace

juce::String unopenedDeviceNotice (const juce::XmlElement* savedSetup, const juce::AudioIODevice* opened)
{
    if (savedSetup == nullptr)
        return {};

    const auto type = savedSetup->getStringAttribute ("deviceType");
    const auto device =
        savedSetup->getStringAttribute ("audioOutputDeviceName", savedSetup->getStringAttribute ("audioDeviceName"));

    if (device.isEmpty() || (opened != nullptr && opened->getName() == device && opened->getTypeName() == type))
        return {};

    const auto chosen = "the audio device " + named (device, type) + " could not be opened";

    if (opened == nullptr)
        return chosen + ", nor any other: there is no sound until one is chosen in Options > Audio/MIDI Settings";

    return chosen + "; the sound goes to " + named (opened->getName(), opened->getTypeName()) +
           " instead (Options > Audio/MIDI Settings chooses another)";
}
} // namespace tromvale
