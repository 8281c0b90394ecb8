// libFuzzer target: arbitrary bytes as the standalone application's settings file, read as the
// application reads it at start (the settings reader, then the plug-in's state restored and the
// audio and MIDI set-up restored from what it kept). What it keeps must be written back as a
// file that it reads again as undamaged, with the same values.
#include "FuzzTarget.h"
#include "SettingsFile.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using tromvale::fuzz::fail;

// The device manager with no device types: the set-up is read and applied, no device is opened.
struct DevicelessManager final : juce::AudioDeviceManager
{
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>&) override {}
};

struct Instance
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor{createPluginFilter()};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& fixture = tromvale::fuzz::fixture<Instance>();
    const auto reading = tromvale::settings::read (data, size);

    const auto written = tromvale::settings::write (reading).toStdString();
    const auto again = tromvale::settings::read (written.data(), written.size());

    if (again.damaged())
        fail ("the values kept are not written back as an undamaged file");

    if (again.values != reading.values)
        fail ("the values kept read back as other values");

    for (const auto& [name, value] : reading.values)
    {
        if (name == tromvale::settings::pluginStateKey)
        {
            juce::MemoryBlock block;
            block.fromBase64Encoding (value);
            fixture.processor->setStateInformation (block.getData(), (int)block.getSize());
        }
        else if (name == tromvale::settings::audioSetupKey)
        {
            const auto setup = juce::parseXML (value);
            DevicelessManager devices;
            devices.initialise (0, 2, setup.get(), true);
        }
        else
        {
            // As the holder reads the rest.
            [[maybe_unused]] const auto number = value.getIntValue();
        }
    }

    return 0;
}
