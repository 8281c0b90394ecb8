// The editor as a host opens it: through JUCE's VST3 hosting of the built module, which asks
// the module's view for its size and wraps it in a host-side editor.

#include "HostedPlugin.h"
#include "support/ModuleUnderTest.h"

#include <gtest/gtest.h>

namespace
{
// Loads the built module through JUCE's VST3 hosting and checks the bounds of the editor it gives,
// on a first opening and over repeated ones. Each test loads an instance of its own, so no
// parameter value carries over between them. A failed load is recorded here with the host's error
// text and returned as null, so a caller must assert on the pointer before using it.
std::unique_ptr<juce::AudioPluginInstance> loadBuiltInstrument()
{
    juce::String error;
    auto instance = tromvale::host::loadInstrument (tromvale::test::moduleUnderTest(), 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

TEST (EditorHost, OpensAtAFixedSize620By370)
{
    const auto instance = loadBuiltInstrument();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    const std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 620);
    EXPECT_EQ (editor->getHeight(), 370);
}

TEST (EditorHost, ClosingAndReopeningKeepsSizeAndParameters)
{
    const auto instance = loadBuiltInstrument();
    ASSERT_NE (instance, nullptr);

    auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), 5);
    parameters[1]->setValueNotifyingHost (0.75f);

    // Read back after the change, so the comparison at the end does not depend on how the
    // parameter stores 0.75.
    juce::Array<float> before;
    for (auto* p : parameters)
        before.add (p->getValue());

    for (int round = 0; round < 3; ++round)
    {
        const std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "round " << round;
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 620, 370)) << "round " << round;
    }

    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (parameters[i]->getValue(), before[i]) << parameters[i]->getName (100);
}
} // namespace
