// The editor in a window, shown and closed as a host shows and closes it: through JUCE's VST3
// hosting, which embeds the module's view, and through JUCE's LV2 hosting, which instantiates the
// bundle's X11 UI inside a window of its own (both by XEmbed). This program runs under a virtual
// display.

#include "support/HeadlessWindow.h"
#include "support/PreparedInstrument.h"

#include <gtest/gtest.h>

namespace
{
struct Format
{
    const char* name;
    juce::File (*bundle)();
};

const Format formats[]{
    {"Vst3", tromvale::host::builtPluginBundle},
    {"Lv2", tromvale::host::builtLv2Bundle},
};

const juce::Rectangle<int> editorArea (620, 370);

class EditorWindow : public ::testing::TestWithParam<Format>
{
protected:
    static std::unique_ptr<juce::AudioPluginInstance> load()
    {
        return tromvale::test::loadPrepared (GetParam().bundle(), 48000.0, 512);
    }

    // The instance's editor, put on the desktop as a host shows it.
    static std::unique_ptr<juce::AudioProcessorEditor> show (juce::AudioPluginInstance& instance)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());

        if (editor != nullptr)
        {
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
        }

        return editor;
    }
};

// Runs the host's message loop for a number of passes over its event sources, a millisecond
// apart when there is nothing to handle.
void runMessageLoop (int passes)
{
    for (int pass = 0; pass < passes; ++pass)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Users close a plug-in's window and open it again many times in one session, at any moment of
// its showing: each window here is closed one pass of the message loop later than the one before,
// from at once to when the showing is long over; whatever a closed window left on the message
// loop is delivered while the next one shows.
TEST_P (EditorWindow, OpensAndClosesAgainAndAgainAtAFixedSize620By370)
{
    const auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    for (int passes = 0; passes <= 16; ++passes)
    {
        const auto editor = show (*instance);
        ASSERT_NE (editor, nullptr) << passes << " passes";
        runMessageLoop (passes);
        EXPECT_FALSE (editor->isResizable()) << passes << " passes";
        EXPECT_EQ (editor->getLocalBounds(), editorArea) << passes << " passes";
        ASSERT_NE (editor->getPeer(), nullptr) << passes << " passes";
        EXPECT_EQ (editor->getPeer()->getBounds().withZeroOrigin(), editorArea) << passes << " passes";
    }

    tromvale::test::dispatchPendingMessages();
}

// Two instances of the instrument, each with its window open: closing one leaves the other
// working, and the first opens again beside it.
TEST_P (EditorWindow, TwoInstancesKeepTheirWindowsApart)
{
    const auto first = load();
    const auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    auto firstEditor = show (*first);
    const auto secondEditor = show (*second);
    ASSERT_NE (firstEditor, nullptr);
    ASSERT_NE (secondEditor, nullptr);
    tromvale::test::dispatchPendingMessages();

    firstEditor.reset();
    tromvale::test::dispatchPendingMessages();
    EXPECT_EQ (secondEditor->getLocalBounds(), editorArea);

    firstEditor = show (*first);
    ASSERT_NE (firstEditor, nullptr);
    tromvale::test::dispatchPendingMessages();
    EXPECT_EQ (firstEditor->getLocalBounds(), editorArea);
    EXPECT_EQ (secondEditor->getLocalBounds(), editorArea);
}

INSTANTIATE_TEST_SUITE_P (Formats,
                          EditorWindow,
                          ::testing::ValuesIn (formats),
                          [] (const ::testing::TestParamInfo<Format>& format)
                          { return std::string (format.param.name); });
} // namespace
