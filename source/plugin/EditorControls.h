#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <vector>

// The editor's controls as the keyboard and accessibility clients (screen readers) work them.
// Each draws exactly what the framework's control it derives from draws.
namespace tromvale
{
// A rotary knob bound to a continuous parameter. Focused, it changes with the arrow keys by a
// fine step (a hundredth of its travel), with Page Up and Page Down by a coarse one (a tenth),
// and with Home and End to its ends; each change is one host gesture, as a drag is. Accessibility
// clients read its caption as its title and the host's text for its value followed by the unit.
// Its value box keeps the keyboard focus when Return or Escape closes it.
class Knob final : public juce::Slider, private juce::Label::Listener
{
public:
    Knob();
    ~Knob() override;

    // The caption (the parameter's name, unit included) and the unit alone ("" for none).
    void setCaption (const juce::String& caption, const juce::String& unitToAnnounce);

    // The value's text as the host shows it, then the unit: "29 ms".
    juce::String getValueTextWithUnit();

    // Sets the value as one gesture (begin, value, end); a value that stays sends nothing.
    void changeAsOneGesture (double newValue);

    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    static constexpr double fineStep = 0.01;
    static constexpr double coarseStep = 0.1;

private:
    double steppedBy (double proportion);

    void childrenChanged() override;
    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor& editor) override;
    void editorHidden (juce::Label* box, juce::TextEditor&) override;

    juce::String unit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

// A toggle button that Space toggles as well as Return.
class ToggleSwitch final : public juce::ToggleButton
{
public:
    bool keyPressed (const juce::KeyPress& key) override;
};

// A text painted on the panel, as accessibility clients read it: it draws nothing and takes no
// clicks, and lies over the painted text.
class PanelText final : public juce::Component
{
public:
    explicit PanelText (const juce::String& text);

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

// The on-screen keyboard, with an accessible item for each of its keys, named as the keyboard
// labels them ("C3" is note 60), whose press action plays the note for half a second. With the
// keyboard focused, the computer keyboard plays it (the framework's mapping, "awsedftgyhujkolp;"
// from note 72).
class OnScreenKeyboard final : public juce::MidiKeyboardComponent
{
public:
    explicit OnScreenKeyboard (juce::MidiKeyboardState& keyboardState);
    ~OnScreenKeyboard() override;

    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    static constexpr int pressMilliseconds = 500;

private:
    class Key;

    juce::MidiKeyboardState& noteState;
    std::vector<std::unique_ptr<Key>> keys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnScreenKeyboard)
};
} // namespace tromvale
