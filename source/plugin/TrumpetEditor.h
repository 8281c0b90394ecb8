#pragma once

#include "EditorControls.h"
#include "ParameterIds.h"
#include "ParameterLink.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <memory>

namespace tromvale
{
class Tromvale;

// The instrument's fixed 620 x 370 window: four knobs and a toggle bound to the parameters,
// an on-screen keyboard that plays into the processor, and a painted panel beneath them. Tab and
// Shift+Tab move through the controls in reading order, with a ring around the one focused; the
// panel's title and subtitle reach accessibility clients as texts. A timer brings the controls up
// to date with changes made on other threads (ParameterLink.h).
class TrumpetEditor final : public juce::AudioProcessorEditor, private juce::FocusChangeListener, private juce::Timer
{
public:
    // One knob per continuous parameter, in the table's order (ParameterIds.h); each parameter's
    // label is its knob's component name and the caption painted under it.
    static constexpr int numKnobs = (int)parameters::knobs.size();

    TrumpetEditor (Tromvale& owner, juce::AudioProcessorValueTreeState& state, juce::MidiKeyboardState& keyboardState);
    ~TrumpetEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // The control that the focus ring surrounds (a knob with its value box): the one holding
    // the keyboard focus while the keyboard is in use; nullptr when there is none, or after a
    // click (which shows by itself where the focus went).
    juce::Component* getFocusRingTarget() const;

private:
    void timerCallback() override;

    void showFocusRing (bool shown);
    void updateFocusRing();
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void globalFocusChanged (juce::Component* focused) override;

    std::array<Knob, numKnobs> knobs;
    std::array<std::unique_ptr<KnobLink>, numKnobs> knobLinks;
    ToggleSwitch ensembleToggle;
    std::unique_ptr<ToggleLink> ensembleLink;
    OnScreenKeyboard keyboard;
    PanelText title, subtitle;

    bool focusRingShown = false;
    juce::Rectangle<int> focusRingArea; // where the ring was last drawn

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrumpetEditor)
};
} // namespace tromvale
