#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tromvale
{
// The one sound of the instrument: it plays every note on every channel.
class TrumpetSound final : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int midiChannel) override;
};

// The voice pool: the framework's Synthesiser, except that All Sound Off cuts the channel's
// notes at once instead of reaching the voices as a controller.
class TrumpetSynth final : public juce::Synthesiser
{
public:
    void handleMidiEvent (const juce::MidiMessage& message) override;

protected:
    // The framework's stealing policy, unchanged, but without the list of candidates that the
    // framework frees and grows again on every steal: the audio thread allocates nothing.
    juce::SynthesiserVoice*
    findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel, int midiNoteNumber) const override;
};
} // namespace tromvale
