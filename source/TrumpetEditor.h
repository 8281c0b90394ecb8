#pragma once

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
    static constexpr int numKnobs = 4;

    // Knob order: brightness, attack, release, level. The same texts are the knobs' component
    // names and the captions painted under them.
    static constexpr std::array<const char*, numKnobs> knobCaptions{
        "Brilliance", "Attack (ms)", "Release (ms)", "Level (dB)"};

    TrumpetEditor (Tromvale& owner,
                   juce::AudioProcessorValueTreeState& parameters,
                   juce::MidiKeyboardState& keyboardState);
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
