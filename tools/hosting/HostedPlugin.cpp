#include "HostedPlugin.h"

namespace tromvale::host
{
juce::File builtPluginBundle()
{
    return juce::File (TROMVALE_BUILT_VST3);
}

std::unique_ptr<juce::AudioPluginInstance>
loadInstrument (const juce::File& path, double sampleRate, int blockSize, juce::String& error)
{
    if (!path.exists())
    {
        error = "no such file: " + path.getFullPathName();
        return {};
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, path.getFullPathName());

    for (const auto* description : descriptions)
    {
        if (!description->isInstrument)
            continue;

        if (auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error))
            return instance;

        error = "cannot create the plug-in: " + error;
        return {};
    }

    error = descriptions.isEmpty() ? "not a VST3 module: " + path.getFullPathName()
                                   : "the module offers no instrument: " + path.getFullPathName();
    return {};
}
} // namespace tromvale::host
