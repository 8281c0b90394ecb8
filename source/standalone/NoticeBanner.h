#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Palette.h"

#include <cmath>

namespace tromvale
{
// What the standalone application tells its user in its window: one notice at a time, in a
// banner of the panel's colours across the top of the window's content (over the panel's title,
// none of its controls), until the user dismisses it with its Dismiss button or the Escape key;
// the next notice then shows, and the banner goes once none is left. The banner stays out of the
// Tab order of the panel's controls.
class NoticeBanner final : public juce::Component, private juce::ComponentListener, private juce::KeyListener
{
public:
    // The banner over that window's content; it follows the window's size.
    explicit NoticeBanner (juce::ResizableWindow& window);
    ~NoticeBanner() override;

    // Shows a notice once those before it are dismissed.
    void add (const juce::String& text);

    // The notice on show (empty when none is).
    juce::String current() const;

    // Dismisses the notice on show.
    void dismiss();

    void paint (juce::Graphics& g) override;
    void resized() override;
    // The banner's own keys are the component's; the window's come through its key listener.
    using juce::Component::keyPressed;

    // The banner's colours, which the tests look for.
    static constexpr juce::uint32 backgroundColour = 0xff2e4a4f;
    static constexpr juce::uint32 edgeColour = palette::brass;

private:
    void update();
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;

    juce::ResizableWindow& window;
    juce::StringArray notices;
    juce::Label message;
    juce::TextButton dismissButton{"Dismiss"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoticeBanner)
};
} // namespace tromvale
