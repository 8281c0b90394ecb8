#include "TrumpetEditor.h"

#include "Palette.h"
#include "ParameterIds.h"
#include "Processor.h"

#include <cmath>

namespace tromvale
{
namespace
{
// Knob i starts at 28 + 145 * i and leaves a gap of 15 to the next; the fourth spans 463 to 593,
// inside the 620 wide window.
constexpr int knobX0 = 28;
constexpr int knobSpacing = 145;
constexpr int knobWidth = 130;

// The panel's painted texts, which accessibility clients read from the texts laid over them.
constexpr const char* subtitleText = JucePlugin_Manufacturer "  /  Trumpet instrument";
const juce::Rectangle<int> titleBox (26, 17, 350, 42);
const juce::Rectangle<int> subtitleBox (28, 62, 360, 24);

// The focus ring: a line in the title's cream, a little outside the control it surrounds.
constexpr float focusRingGap = 3.0f;
constexpr float focusRingThickness = 2.0f;
constexpr float focusRingCorner = 5.0f;

// How often the controls catch up with changes made on other threads.
constexpr int controlUpdatesPerSecond = 30;

juce::Font makeFont (float height, int styleFlags)
{
    return juce::Font (height, styleFlags);
}

// Draws in whatever colour is current, so the caller sets it first.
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

    // The bell starts at x = 532 and the tube ends at 547, so the overlap hides the tube's flat
    // end.
    juce::Path bell;
    bell.startNewSubPath (532.0f, 60.0f);
    bell.quadraticTo (561.0f, 57.0f, 576.0f, 38.0f);
    bell.lineTo (576.0f, 90.0f);
    bell.quadraticTo (561.0f, 71.0f, 532.0f, 68.0f);
    bell.closeSubPath();
    g.fillPath (bell);

    // Each cap is 4 pixels wider than its stem on both sides, which centres the two: 457 to 470
    // over 461 to 466.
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
    : juce::AudioProcessorEditor (owner), keyboard (keyboardState), title (JucePlugin_Name), subtitle (subtitleText)
{
    // Tab's order, and the order in which accessibility clients read the panel: the title and
    // subtitle, the switch, the knobs (each with its value box) from left to right, the keyboard.
    int focusOrder = 0;
    title.setExplicitFocusOrder (++focusOrder);
    subtitle.setExplicitFocusOrder (++focusOrder);
    ensembleToggle.setExplicitFocusOrder (++focusOrder);

    for (size_t i = 0; i < numKnobs; ++i)
    {
        auto& knob = knobs[i];
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 90, 24);
        knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (palette::knobFill));
        knob.setName (parameters::knobs[i].label);
        knob.setCaption (parameters::knobs[i].label, parameters::knobs[i].unit);
        knob.setExplicitFocusOrder (++focusOrder);
        addAndMakeVisible (knob);
        knobLinks[i] = std::make_unique<KnobLink> (*state.getParameter (parameters::knobs[i].id), knob);
    }

    ensembleToggle.setButtonText (parameters::ensemble.label);
    addAndMakeVisible (ensembleToggle);
    ensembleLink = std::make_unique<ToggleLink> (*state.getParameter (parameters::ensemble.id), ensembleToggle);

    keyboard.setAvailableRange (48, 84);
    keyboard.setLowestVisibleKey (48);
    keyboard.setKeyWidth (21.0f);
    keyboard.setTitle ("On-screen keyboard");
    keyboard.setExplicitFocusOrder (++focusOrder);
    addAndMakeVisible (keyboard);

    addAndMakeVisible (title);
    addAndMakeVisible (subtitle);

    // One group for accessibility clients, named after the instrument, whose items are the
    // panel's texts and controls.
    setTitle (JucePlugin_Name);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    // The focus ring follows the focus, and shows once the keyboard is in use (clicks hide it).
    juce::Desktop::getInstance().addFocusChangeListener (this);
    addMouseListener (this, true);

    setSize (620, 370);
    startTimerHz (controlUpdatesPerSecond);
}

void TrumpetEditor::timerCallback()
{
    for (auto& link : knobLinks)
        link->showIfChanged();

    ensembleLink->showIfChanged();
}

TrumpetEditor::~TrumpetEditor()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void TrumpetEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (palette::background));

    g.setColour (juce::Colour (palette::cream));
    g.setFont (makeFont (32.0f, juce::Font::bold));
    g.drawText (JucePlugin_Name, titleBox, juce::Justification::centredLeft, true);
    g.setFont (makeFont (15.0f, juce::Font::plain));
    g.drawText (subtitleText, subtitleBox, juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (palette::brass));
    paintTrumpet (g);

    g.setFont (makeFont (14.0f, juce::Font::plain));
    for (size_t i = 0; i < numKnobs; ++i)
        g.drawText (parameters::knobs[i].label,
                    juce::Rectangle<int> (knobX0 + knobSpacing * (int)i, 230, knobWidth, 25),
                    juce::Justification::centred,
                    true);
}

void TrumpetEditor::paintOverChildren (juce::Graphics& g)
{
    if (auto* target = getFocusRingTarget())
    {
        g.setColour (juce::Colour (palette::cream));
        g.drawRoundedRectangle (
            target->getBounds().toFloat().expanded (focusRingGap), focusRingCorner, focusRingThickness);
    }
}

void TrumpetEditor::resized()
{
    ensembleToggle.setBounds (26, 102, 260, 27);

    for (size_t i = 0; i < numKnobs; ++i)
        knobs[i].setBounds (knobX0 + knobSpacing * (int)i, 141, knobWidth, 87);

    keyboard.setBounds (26, 275, 568, 74);

    title.setBounds (titleBox);
    subtitle.setBounds (subtitleBox);
}

std::unique_ptr<juce::AccessibilityHandler> TrumpetEditor::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

juce::Component* TrumpetEditor::getFocusRingTarget() const
{
    if (!focusRingShown)
        return nullptr;

    for (auto* c = getCurrentlyFocusedComponent(); c != nullptr && c != this; c = c->getParentComponent())
        if (c->getParentComponent() == this)
            return c;

    return nullptr;
}

void TrumpetEditor::showFocusRing (bool shown)
{
    focusRingShown = shown;
    updateFocusRing();
}

// Only the ring's old and new places are repainted, and nothing when it stays where it was.
void TrumpetEditor::updateFocusRing()
{
    const auto* target = getFocusRingTarget();
    const auto area = target != nullptr
                          ? target->getBounds().expanded ((int)std::ceil (focusRingGap + focusRingThickness))
                          : juce::Rectangle<int>();

    if (area != focusRingArea)
    {
        repaint (focusRingArea);
        repaint (area);
        focusRingArea = area;
    }
}

// The ring shows while the keyboard is in use, as browsers show theirs: from a key that no control
// takes (Tab among them, before it moves the focus) or the focus brought in with Tab, until a
// click. Focus that a click, the window's activation or an accessibility client gives changes
// nothing of it, so the picture stays as it was until a key is pressed.
void TrumpetEditor::focusOfChildComponentChanged (FocusChangeType cause)
{
    if (cause == focusChangedByTabKey)
        focusRingShown = true;

    updateFocusRing();
}

bool TrumpetEditor::keyPressed (const juce::KeyPress&)
{
    showFocusRing (true);
    return false;
}

void TrumpetEditor::mouseDown (const juce::MouseEvent&)
{
    showFocusRing (false);
}

void TrumpetEditor::globalFocusChanged (juce::Component*)
{
    updateFocusRing();
}
} // namespace tromvale
