// The editor as an LV2 host opens it: JUCE's LV2 hosting instantiates the bundle's X11 UI inside
// a window of its own (XEmbed), so this program runs under a virtual display.

#include "support/HeadlessWindow.h"
#include "support/PreparedInstrument.h"

#include <gtest/gtest.h>

namespace
{
TEST (Lv2EditorHost, OpensThroughTheLv2UiAtAFixedSize620By370)
{
    const auto instance = tromvale::test::loadPrepared (tromvale::host::builtLv2Bundle(), 48000.0, 512);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    const std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 620);
    EXPECT_EQ (editor->getHeight(), 370);
    EXPECT_FALSE (editor->isResizable());

    // Shown on the desktop, as a host shows it, it keeps that size.
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    tromvale::test::dispatchPendingMessages();
    EXPECT_EQ (editor->getWidth(), 620);
    EXPECT_EQ (editor->getHeight(), 370);
    editor->removeFromDesktop();
}
} // namespace
