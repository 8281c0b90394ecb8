#include "EditorControls.h"

namespace tromvale
{
namespace
{
class KnobValue final : public juce::AccessibilityValueInterface
{
public:
    explicit KnobValue (Knob& k) : knob (k) {}

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return knob.getValue(); }
    juce::String getCurrentValueAsString() const override { return knob.getValueTextWithUnit(); }
    void setValue (double newValue) override { knob.changeAsOneGesture (newValue); }

    // The host's text reads a number at its start, with or without the unit after it.
    void setValueAsString (const juce::String& text) override { setValue (knob.getValueFromText (text)); }

    AccessibleValueRange getRange() const override
    {
        return {{knob.getMinimum(), knob.getMaximum()}, knob.getInterval()};
    }

private:
    Knob& knob;
};
} // namespace

//==============================================================================
Knob::Knob()
{
    setWantsKeyboardFocus (true);
}

Knob::~Knob()
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            label->removeListener (this);
}

void Knob::setCaption (const juce::String& caption, const juce::String& unitToAnnounce)
{
    setTitle (caption);
    unit = unitToAnnounce;
}

juce::String Knob::getValueTextWithUnit()
{
    const auto text = getTextFromValue (getValue());
    return unit.isEmpty() ? text : text + " " + unit;
}

void Knob::changeAsOneGesture (double newValue)
{
    if (newValue == getValue())
        return;

    const ScopedDragNotification gesture (*this);
    setValue (newValue, juce::sendNotificationSync);
}

// The value a step of the given proportion of the travel away, on the knob's interval; a step
// that the interval would round away moves by one interval instead.
double Knob::steppedBy (double proportion)
{
    const auto current = getValue();
    const auto low = getMinimum(), high = getMaximum(), interval = getInterval();
    const auto snap = [&] (double v)
    {
        if (interval > 0.0)
            v = low + interval * std::floor ((v - low) / interval + 0.5);
        return juce::jlimit (low, high, v);
    };

    const auto next =
        snap (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, valueToProportionOfLength (current) + proportion)));

    if (next == current)
        return snap (current + (proportion > 0.0 ? interval : -interval));

    return next;
}

bool Knob::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown() || !isEnabled())
        return false;

    const auto code = key.getKeyCode();
    double target = 0.0;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        target = steppedBy (fineStep);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        target = steppedBy (-fineStep);
    else if (code == juce::KeyPress::pageUpKey)
        target = steppedBy (coarseStep);
    else if (code == juce::KeyPress::pageDownKey)
        target = steppedBy (-coarseStep);
    else if (code == juce::KeyPress::homeKey)
        target = getMinimum();
    else if (code == juce::KeyPress::endKey)
        target = getMaximum();
    else
        return false;

    changeAsOneGesture (target);
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> Knob::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this,
        juce::AccessibilityRole::slider,
        juce::AccessibilityActions{},
        juce::AccessibilityHandler::Interfaces{std::make_unique<KnobValue> (*this)});
}

// The framework makes the value box anew whenever the look changes: each one is listened to,
// so that its text editor carries the knob's caption too.
void Knob::childrenChanged()
{
    juce::Slider::childrenChanged();

    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            label->addListener (this);
}

void Knob::editorShown (juce::Label*, juce::TextEditor& editor)
{
    editor.setTitle (getTitle());
}

// The framework's text editor gives the focus away as it goes, leaving none for Tab to move on
// from: when Return or Escape closed it (the focus moved nowhere else), the value box takes it
// back.
void Knob::editorHidden (juce::Label* box, juce::TextEditor&)
{
    juce::MessageManager::callAsync (
        [safeBox = juce::Component::SafePointer<juce::Label> (box)]
        {
            if (safeBox != nullptr && getCurrentlyFocusedComponent() == nullptr && safeBox->isShowing() &&
                safeBox->getPeer() != nullptr && safeBox->getPeer()->isFocused())
                safeBox->grabKeyboardFocus();
        });
}

//==============================================================================
bool ToggleSwitch::keyPressed (const juce::KeyPress& key)
{
    if (isEnabled() && key == juce::KeyPress::spaceKey)
    {
        triggerClick();
        return true;
    }

    return juce::ToggleButton::keyPressed (key);
}

//==============================================================================
PanelText::PanelText (const juce::String& text)
{
    setTitle (text);
    setInterceptsMouseClicks (false, false);
}

std::unique_ptr<juce::AccessibilityHandler> PanelText::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

//==============================================================================
// One key, for accessibility clients: it draws nothing and takes no clicks (the keyboard takes
// them), and lies over the key that the keyboard draws.
class OnScreenKeyboard::Key final : public juce::Component, private juce::Timer
{
public:
    Key (OnScreenKeyboard& k, int noteNumber) : keyboard (k), note (noteNumber)
    {
        setTitle (juce::MidiMessage::getMidiNoteName (note, true, true, keyboard.getOctaveForMiddleC()));
        setInterceptsMouseClicks (false, false);
        setExplicitFocusOrder (note + 1);
    }

    ~Key() override
    {
        if (isTimerRunning())
            release();
    }

    int getNote() const noexcept { return note; }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler> (
            *this,
            juce::AccessibilityRole::button,
            juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { press(); }));
    }

private:
    void press()
    {
        if (isTimerRunning())
            release();

        channel = keyboard.getMidiChannel();
        keyboard.noteState.noteOn (channel, note, 1.0f);
        startTimer (pressMilliseconds);
    }

    void release()
    {
        stopTimer();
        keyboard.noteState.noteOff (channel, note, 0.0f);
    }

    void timerCallback() override { release(); }

    OnScreenKeyboard& keyboard;
    const int note;
    int channel = 1;
};

OnScreenKeyboard::OnScreenKeyboard (juce::MidiKeyboardState& keyboardState)
    : juce::MidiKeyboardComponent (keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard),
      noteState (keyboardState)
{
    // A container for accessibility clients, whose items are the keys; Tab passes over them.
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
}

OnScreenKeyboard::~OnScreenKeyboard() = default;

void OnScreenKeyboard::resized()
{
    juce::MidiKeyboardComponent::resized();

    const auto first = getRangeStart(), last = getRangeEnd();

    if (keys.empty() || keys.front()->getNote() != first || keys.back()->getNote() != last)
    {
        keys.clear();

        for (int note = first; note <= last; ++note)
            addAndMakeVisible (*keys.emplace_back (std::make_unique<Key> (*this, note)));
    }

    for (auto& key : keys)
        key->setBounds (getRectangleForKey (key->getNote()).getSmallestIntegerContainer());
}

std::unique_ptr<juce::AccessibilityHandler> OnScreenKeyboard::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}
} // namespace tromvale
