// The built (or installed) Tromvale.lv2 through JUCE's LV2 hosting, as an LV2 host sees it: the plug-in, its
// five parameters with their ranges and defaults, and the state that a session stores.

#include "support/ModuleUnderTest.h"
#include "support/PreparedInstrument.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
const juce::String pluginUri ("https://briv.invalid/plugins/tromvale");

std::unique_ptr<juce::AudioPluginInstance> loadBuiltLv2()
{
    return tromvale::test::loadPrepared (tromvale::test::lv2BundleUnderTest(), sampleRate, blockSize);
}

// JUCE's LV2 hosting names a parameter by its property: "des:", the plug-in's URI, ":" and the ID.
juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    for (auto* p : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == "des:" + pluginUri + ":" + id)
                return p;
    return nullptr;
}

// Plays a chord from the ninth block, once parameter changes have settled (each block also hands
// the plug-in the host's parameter changes, and the host the plug-in's); returns what it played.
juce::AudioBuffer<float> playChord (juce::AudioPluginInstance& instance, int blocks = 24)
{
    juce::AudioBuffer<float> played (2, blocks * blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        juce::MidiBuffer midi;

        if (b == 8)
            for (int note : {55, 60, 64})
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)110), 17);

        instance.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            played.copyFrom (ch, b * blockSize, buffer, ch, 0, blockSize);
    }

    return played;
}

struct Setting
{
    const char* id;
    const char* value; // as the host reads it: a number, 0 or 1 for the switch
    const char* shown;
};

// Values away from every default.
constexpr Setting settings[] = {{"brightness", "0.25", "0.25"},
                                {"attack", "100", "100"},
                                {"release", "400", "400"},
                                {"level", "-6", "-6"},
                                {"ensemble", "1", "On"}};
} // namespace

TEST (Lv2Host, NamesTheInstrumentAndItsFiveParametersWithRangesAndDefaults)
{
    const auto instance = loadBuiltLv2();
    ASSERT_NE (instance, nullptr);

    const auto description = instance->getPluginDescription();
    EXPECT_EQ (description.fileOrIdentifier, pluginUri);
    EXPECT_EQ (description.name, "Tromvale");
    EXPECT_EQ (description.manufacturerName, "BRIV");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->hasEditor());

    struct Expected
    {
        const char* id;
        const char* name;
        const char* lowest;
        const char* highest;
        const char* byDefault;
    };

    // The host shows values in the parameters' own units, as the Turtle gives their ranges.
    const Expected expected[] = {
        {"brightness", "Brilliance", "0", "1", "0.6"},
        {"attack", "Attack (ms)", "5", "180", "24"},
        {"release", "Release (ms)", "30", "800", "150"},
        {"level", "Level (dB)", "-36", "0", "-12"},
        {"ensemble", "Trumpet ensemble", "Off", "On", "Off"},
    };

    for (const auto& e : expected)
    {
        auto* p = parameter (*instance, e.id);
        ASSERT_NE (p, nullptr) << e.id;
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getText (0.0f, 100), e.lowest) << e.id;
        EXPECT_EQ (p->getText (1.0f, 100), e.highest) << e.id;
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), e.byDefault) << e.id;
        EXPECT_EQ (p->getValue(), p->getDefaultValue()) << e.id;
        EXPECT_EQ (p->isBoolean(), juce::String (e.id) == "ensemble") << e.id;
        EXPECT_TRUE (p->isAutomatable()) << e.id;
    }

    // Beyond them only the host's bypass switch, which drives LV2's "enabled" port.
    ASSERT_EQ (instance->getParameters().size(), 6);
    ASSERT_NE (instance->getBypassParameter(), nullptr);
    EXPECT_EQ (instance->getBypassParameter()->getName (100), "Bypass");
}

TEST (Lv2Host, StateSavedThroughLv2RestoresEveryParameterInAFreshInstance)
{
    const auto instance = loadBuiltLv2();
    ASSERT_NE (instance, nullptr);

    for (const auto& s : settings)
    {
        auto* p = parameter (*instance, s.id);
        ASSERT_NE (p, nullptr) << s.id;
        p->setValueNotifyingHost (p->getValueForText (s.value));
    }

    const auto played = playChord (*instance);
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    const auto restored = loadBuiltLv2();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int)saved.getSize());

    // The fresh instance plays exactly what the first one played with those values, and its
    // host-side parameters have been told them.
    const auto replayed = playChord (*restored);

    for (const auto& s : settings)
    {
        auto* p = parameter (*restored, s.id);
        ASSERT_NE (p, nullptr) << s.id;
        EXPECT_EQ (p->getText (p->getValue(), 100), s.shown) << s.id;
    }

    ASSERT_GT (played.getMagnitude (0, played.getNumSamples()), 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < played.getNumSamples(); ++i)
            ASSERT_EQ (replayed.getSample (ch, i), played.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}
