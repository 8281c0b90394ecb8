#include "ParameterValues.h"

#include <cmath>

namespace tromvale::render
{
namespace
{
// The VST3 parameter ID that JUCE's VST3 client gives a parameter ID: its string hash with
// the top bit cleared.
juce::String vst3IdFor (const juce::String& id)
{
    return juce::String (static_cast<juce::uint32> (id.hashCode()) & 0x7fffffffu);
}

// Reads a leading number ("-36.0000000 dB" gives -36); whole asks that nothing follows it.
bool parseNumber (const juce::String& text, double& result, bool whole = false)
{
    const auto utf8 = text.trim().toStdString();

    if (utf8.empty())
        return false;

    char* end = nullptr;
    result = std::strtod (utf8.c_str(), &end);
    return end != utf8.c_str() && (!whole || *end == 0) && std::isfinite (result);
}
} // namespace

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    const auto hashed = vst3IdFor (id);

    // JUCE's LV2 hosting names a parameter by its property's URI: "des:" and the plug-in's URI,
    // then ":" and the ID.
    const auto lv2Suffix = ":" + id;

    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (const auto hostId = hosted->getParameterID();
                hostId == hashed || hostId == id || (hostId.startsWith ("des:") && hostId.endsWith (lv2Suffix)))
                return parameter;

    for (auto* parameter : instance.getParameters())
        if (parameter->getName (1024).equalsIgnoreCase (id))
            return parameter;

    return nullptr;
}

bool normalisedValueFor (const juce::AudioProcessorParameter& parameter,
                         const juce::String& id,
                         const juce::String& value,
                         float& normalised,
                         juce::String& error)
{
    double lowest = 0.0, highest = 0.0, wanted = 0.0;
    const bool numeric =
        parseNumber (parameter.getText (0.0f, 1024), lowest) && parseNumber (parameter.getText (1.0f, 1024), highest);

    if (!numeric || parameter.isBoolean())
    {
        // A switch: its texts are words such as "Off" and "On".
        static const juce::StringArray on{"1", "on", "true", "yes"};
        static const juce::StringArray off{"0", "off", "false", "no"};

        if (on.contains (value, true))
            normalised = 1.0f;
        else if (off.contains (value, true))
            normalised = 0.0f;
        else
        {
            error = "value out of range for " + id + ": " + value + " (use 0 or 1)";
            return false;
        }
        return true;
    }

    const double bottom = std::min (lowest, highest), top = std::max (lowest, highest);
    const double slack = (top - bottom) * 1.0e-6;

    if (!parseNumber (value, wanted, true) || wanted < bottom - slack || wanted > top + slack)
    {
        error = "value out of range for " + id + ": " + value + " (range " + juce::String (bottom) + " to " +
                juce::String (top) + ")";
        return false;
    }

    normalised = juce::jlimit (0.0f, 1.0f, parameter.getValueForText (value.trim()));
    return true;
}
} // namespace tromvale::render
