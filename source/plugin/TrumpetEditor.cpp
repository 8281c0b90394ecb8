#include "TrumpetEditor.h"

#include "ParameterIds.h"
#include "Processor.h"

namespace tromvale
{
namespace
{
constexpr juce::uint32 backgroundColour = 0xff18282b;
constexpr juce::uint32 creamColour = 0xffffdea2;
constexpr juce::uint32 brassColour = 0xffd6a650;
constexpr juce::uint32 knobFillColour = 0xffffc96c;

constexpr int knobX0 = 28;
constexpr int knobSpacing = 145;
constexpr int knobWidth = 130;

juce::Font makeFont (float height, int styleFlags)
{
    return juce::Font (height, styleFlags);
}

void paintTrumpet (juce::Graphics& g)
{
    juce::Path tubing;
    tubing.startNewSubPath (422.0f, 44.0f);
    tubing.lineTo (493.0f, 44.0f);
    tubing.cubicTo (520.0f, 44.0f, 520.0f, 88.0f, 493.0f, 88.0f);
    tubing.lineTo (451.0f, 88.0f);
    tubing.cubicTo (430.0f, 88.0f, 430.0f, 64.0f, 451.0f, 64.0f);
    tubing.lineTo (547.0f, 64.0f);
    g.strokePath (tubing, juce::PathStrokeType (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    juce::Path bell;
    bell.startNewSubPath (532.0f, 60.0f);
    bell.quadraticTo (561.0f, 57.0f, 576.0f, 38.0f);
    bell.lineTo (576.0f, 90.0f);
    bell.quadraticTo (561.0f, 71.0f, 532.0f, 68.0f);
    bell.closeSubPath();
    g.fillPath (bell);

    for (const float offset : {0.0f, 17.0f, 34.0f})
    {
        g.fillRoundedRectangle (461.0f + offset, 48.0f, 5.0f, 30.0f, 2.0f);
        g.fillRoundedRectangle (457.0f + offset, 43.0f, 13.0f, 4.0f, 2.0f);
    }
}
} // namespace

TrumpetEditor::TrumpetEditor (Tromvale& owner,
                              juce::AudioProcessorValueTreeState& state,
                              juce::MidiKeyboardState& keyboardState)
    : juce::AudioProcessorEditor (owner), keyboard (keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    for (size_t i = 0; i < numKnobs; ++i)
    {
        auto& knob = knobs[i];
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 90, 24);
        knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (knobFillColour));
        knob.setName (parameters::knobs[i].label);
        addAndMakeVisible (knob);
        knobAttachments[i] = std::make_unique<SliderAttachment> (state, parameters::knobs[i].id, knob);
    }

    ensembleToggle.setButtonText (parameters::ensemble.label);
    addAndMakeVisible (ensembleToggle);
    ensembleAttachment = std::make_unique<ButtonAttachment> (state, parameters::ensemble.id, ensembleToggle);

    keyboard.setAvailableRange (48, 84);
    keyboard.setLowestVisibleKey (48);
    keyboard.setKeyWidth (21.0f);
    addAndMakeVisible (keyboard);

    setSize (620, 370);
}

void TrumpetEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));

    g.setColour (juce::Colour (creamColour));
    g.setFont (makeFont (32.0f, juce::Font::bold));
    g.drawText (JucePlugin_Name, juce::Rectangle<int> (26, 17, 350, 42), juce::Justification::centredLeft, true);
    g.setFont (makeFont (15.0f, juce::Font::plain));
    g.drawText (JucePlugin_Manufacturer "  /  Trumpet instrument",
                juce::Rectangle<int> (28, 62, 360, 24),
                juce::Justification::centredLeft,
                true);

    g.setColour (juce::Colour (brassColour));
    paintTrumpet (g);

    g.setFont (makeFont (14.0f, juce::Font::plain));
    for (size_t i = 0; i < numKnobs; ++i)
        g.drawText (parameters::knobs[i].label,
                    juce::Rectangle<int> (knobX0 + knobSpacing * (int)i, 230, knobWidth, 25),
                    juce::Justification::centred,
                    true);
}

void TrumpetEditor::resized()
{
    ensembleToggle.setBounds (26, 102, 260, 27);

    for (size_t i = 0; i < numKnobs; ++i)
        knobs[i].setBounds (knobX0 + knobSpacing * (int)i, 141, knobWidth, 87);

    keyboard.setBounds (26, 275, 568, 74);
}
} // namespace tromvale
