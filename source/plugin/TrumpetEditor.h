#pragma once

#include "ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <memory>

namespace tromvale
{
class Tromvale;

// The instrument's fixed 620 x 370 window: four knobs and a toggle bound to the parameters,
// an on-screen keyboard that plays into the processor, and a painted panel beneath them.
class TrumpetEditor final : public juce::AudioProcessorEditor
{
public:
    // One knob per continuous parameter, in the table's order (ParameterIds.h); each parameter's
    // label is its knob's component name and the caption painted under it.
    static constexpr int numKnobs = (int)parameters::knobs.size();

    TrumpetEditor (Tromvale& owner, juce::AudioProcessorValueTreeState& state, juce::MidiKeyboardState& keyboardState);
    ~TrumpetEditor() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    std::array<juce::Slider, numKnobs> knobs;
    std::array<std::unique_ptr<SliderAttachment>, numKnobs> knobAttachments;
    juce::ToggleButton ensembleToggle;
    std::unique_ptr<ButtonAttachment> ensembleAttachment;
    juce::MidiKeyboardComponent keyboard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrumpetEditor)
};
} // namespace tromvale
