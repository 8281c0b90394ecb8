#include "ParameterLink.h"

#include <utility>

namespace tromvale
{
ParameterLink::ParameterLink (juce::RangedAudioParameter& p, std::function<void (float)> showValue)
    : parameter (p), show (std::move (showValue))
{
    parameter.addListener (this);
}

ParameterLink::~ParameterLink()
{
    parameter.removeListener (this);
}

void ParameterLink::showCurrentValue()
{
    changedElsewhere.store (false);
    show (parameter.convertFrom0to1 (parameter.getValue()));
}

void ParameterLink::showIfChanged()
{
    if (changedElsewhere.exchange (false))
        show (parameter.convertFrom0to1 (parameter.getValue()));
}

void ParameterLink::beginGesture()
{
    parameter.beginChangeGesture();
}

void ParameterLink::endGesture()
{
    parameter.endChangeGesture();
}

void ParameterLink::setAsPartOfGesture (float value)
{
    const auto normalised = parameter.convertTo0to1 (value);

    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void ParameterLink::setAsCompleteGesture (float value)
{
    const auto normalised = parameter.convertTo0to1 (value);

    if (parameter.getValue() != normalised)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalised);
        parameter.endChangeGesture();
    }
}

// On the audio thread: an atomic store and a comparison of thread IDs, nothing more.
void ParameterLink::parameterValueChanged (int, float newValue)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        changedElsewhere.store (false);
        show (parameter.convertFrom0to1 (newValue));
    }
    else
    {
        changedElsewhere.store (true);
    }
}

void ParameterLink::parameterGestureChanged (int, bool) {}

namespace
{
// The knob's range is the parameter's, its conversions included (each for the range's ends that
// the knob asks with).
juce::NormalisableRange<double> knobRange (const juce::RangedAudioParameter& parameter)
{
    using Range = juce::NormalisableRange<float>;
    auto range = parameter.getNormalisableRange();
    const auto conversion = [range] (float (Range::*convert) (float) const noexcept)
    {
        return [range, convert] (double start, double end, double value) mutable
        {
            range.start = (float)start;
            range.end = (float)end;
            return (double)(range.*convert) ((float)value);
        };
    };

    juce::NormalisableRange<double> result{(double)range.start,
                                           (double)range.end,
                                           conversion (&Range::convertFrom0to1),
                                           conversion (&Range::convertTo0to1),
                                           conversion (&Range::snapToLegalValue)};
    result.interval = (double)range.interval;
    result.skew = (double)range.skew;
    result.symmetricSkew = range.symmetricSkew;
    return result;
}
} // namespace

KnobLink::KnobLink (juce::RangedAudioParameter& parameter, juce::Slider& k)
    : knob (k), link (parameter,
                      [this] (float value)
                      {
                          const juce::ScopedValueSetter<bool> updating (showing, true);
                          knob.setValue ((double)value, juce::sendNotificationSync);
                      })
{
    knob.valueFromTextFunction = [&parameter] (const juce::String& text)
    { return (double)parameter.convertFrom0to1 (parameter.getValueForText (text)); };
    knob.textFromValueFunction = [&parameter] (double value)
    { return parameter.getText (parameter.convertTo0to1 ((float)value), 0); };
    knob.setDoubleClickReturnValue (true, (double)parameter.convertFrom0to1 (parameter.getDefaultValue()));
    knob.setNormalisableRange (knobRange (parameter));
    link.showCurrentValue();

    knob.onValueChange = [this]
    {
        if (!showing)
            link.setAsPartOfGesture ((float)knob.getValue());
    };
    knob.onDragStart = [this] { link.beginGesture(); };
    knob.onDragEnd = [this] { link.endGesture(); };
}

KnobLink::~KnobLink()
{
    knob.onValueChange = nullptr;
    knob.onDragStart = nullptr;
    knob.onDragEnd = nullptr;
}

void KnobLink::showIfChanged()
{
    link.showIfChanged();
}

ToggleLink::ToggleLink (juce::RangedAudioParameter& parameter, juce::Button& t)
    : toggle (t), link (parameter,
                        [this] (float value)
                        {
                            const juce::ScopedValueSetter<bool> updating (showing, true);
                            toggle.setToggleState (value >= 0.5f, juce::sendNotificationSync);
                        })
{
    link.showCurrentValue();

    toggle.onClick = [this]
    {
        if (!showing)
            link.setAsCompleteGesture (toggle.getToggleState() ? 1.0f : 0.0f);
    };
}

ToggleLink::~ToggleLink()
{
    toggle.onClick = nullptr;
}

void ToggleLink::showIfChanged()
{
    link.showIfChanged();
}
} // namespace tromvale
