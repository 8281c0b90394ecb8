#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace juce
{
// JUCE's own dispatcher behind runDispatchLoopUntil (which builds without modal loops leave out):
// one pass over the message thread's event sources.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tromvale::test
{
// Delivers every message already posted to the message thread (async updates, clicks).
inline void dispatchPendingMessages()
{
#if JUCE_MODAL_LOOPS_PERMITTED
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
#else
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
#endif
}

// A desktop window whose peer draws nowhere: mouse and key events take the same road as in a
// real window (hit-testing, the mouse source, the component under the mouse, the focused
// component) with no X server. Its handle is a token that no system call is given: the framework
// makes accessibility handlers only for components in a window with a handle.
class HeadlessPeer final : public juce::ComponentPeer
{
public:
    HeadlessPeer (juce::Component& c, int windowStyle) : juce::ComponentPeer (c, windowStyle) {}

    void* getNativeHandle() const override { return const_cast<HeadlessPeer*> (this); }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& b, bool) override { bounds = b; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {"headless"}; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
};

class HeadlessWindow final : public juce::Component
{
public:
    explicit HeadlessWindow (juce::Component& content)
    {
        setBounds (content.getLocalBounds());
        addAndMakeVisible (content);
        setVisible (true);
        addToDesktop (0);
    }

    // The desktop's mouse source outlives the window: leave it with its button up.
    ~HeadlessWindow() override
    {
        mouse (last, false);
        removeFromDesktop();
    }

    // A left-button event at a point in window pixels.
    void mouse (juce::Point<float> at, bool buttonDown)
    {
        last = at;
        const auto mods =
            buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                     at,
                                     mods,
                                     juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation,
                                     ++time);
    }

    void click (juce::Point<float> at)
    {
        mouse (at, true);
        mouse (at, false);
    }

    // A key pressed, as the system delivers it to the focused component.
    bool press (const juce::KeyPress& key) { return getPeer()->handleKeyPress (key); }

private:
    juce::ComponentPeer* createNewPeer (int windowStyle, void*) override
    {
        return new HeadlessPeer (*this, windowStyle);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
    juce::Point<float> last;
};

// The point of a key on the editor's keyboard, in the keyboard's parent's pixels.
inline juce::Point<float> keyPoint (juce::MidiKeyboardComponent& keyboard, int note)
{
    const auto key = keyboard.getRectangleForKey (note);
    return juce::Point<float> (key.getCentreX(), key.getBottom() - 6.0f) + keyboard.getPosition().toFloat();
}
} // namespace tromvale::test
