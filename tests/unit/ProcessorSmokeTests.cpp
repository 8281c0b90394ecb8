/*
 * Creates the plug-in through its factory function and checks its name and that it has five
 * parameters.
 */
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST (ProcessorSmoke, CreatesTheInstrument)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    EXPECT_EQ (processor->getName(), "Tromvale");
    EXPECT_EQ (processor->getParameters().size(), 5);
}
