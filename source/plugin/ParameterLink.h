#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace tromvale
{
// The editor's link between a parameter and its control, in place of the framework's
// attachments. A change made on the message thread reaches the control at once; one made on any
// other thread (a host's automation, on the audio thread) only marks the link, and the editor's
// timer brings the control up to date (showIfChanged). The framework's attachment posted a
// message from whichever thread changed the parameter: from the audio thread that is an
// allocation, a lock and a write to a pipe (docs/realtime.md).
class ParameterLink final : private juce::AudioProcessorParameter::Listener
{
public:
    // show receives the parameter's value in its own range, on the message thread.
    ParameterLink (juce::RangedAudioParameter& parameter, std::function<void (float)> show);
    ~ParameterLink() override;

    void showCurrentValue();
    void showIfChanged();

    void beginGesture();
    void endGesture();
    void setAsPartOfGesture (float value);
    void setAsCompleteGesture (float value);

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    juce::RangedAudioParameter& parameter;
    std::function<void (float)> show;
    std::atomic<bool> changedElsewhere{false};

    JUCE_DECLARE_NON_COPYABLE (ParameterLink)
};

// A rotary knob bound to a continuous parameter, as the framework's slider attachment binds it:
// the parameter's range, text and default (double click), and a gesture for each drag.
class KnobLink final
{
public:
    KnobLink (juce::RangedAudioParameter& parameter, juce::Slider& knob);
    ~KnobLink();

    void showIfChanged();

private:
    juce::Slider& knob;
    bool showing = false;
    ParameterLink link;

    JUCE_DECLARE_NON_COPYABLE (KnobLink)
};

// A toggle button bound to an on/off parameter: each click is a whole gesture.
class ToggleLink final
{
public:
    ToggleLink (juce::RangedAudioParameter& parameter, juce::Button& toggle);
    ~ToggleLink();

    void showIfChanged();

private:
    juce::Button& toggle;
    bool showing = false;
    ParameterLink link;

    JUCE_DECLARE_NON_COPYABLE (ToggleLink)
};
} // namespace tromvale
