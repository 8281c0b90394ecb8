/*
 * Adapts the framework's synthesiser in two places: All Sound Off silences a channel without a
 * release tail, and a note that finds no free voice takes one chosen here. The choice tries a
 * series of ever less welcome candidates, oldest first, and gives up the outer held notes last.
 */
#include "TrumpetSynth.h"

namespace tromvale
{
bool TrumpetSound::appliesToNote (int /*midiNoteNumber*/)
{
    return true;
}
bool TrumpetSound::appliesToChannel (int /*midiChannel*/)
{
    return true;
}

void TrumpetSynth::handleMidiEvent (const juce::MidiMessage& message)
{
    if (message.isAllSoundOff())
    {
        // False forbids a tail-off, so the voices stop at once; the return keeps the base class
        // from handling the message again.
        allNotesOff (message.getChannel(), false);
        return;
    }

    juce::Synthesiser::handleMidiEvent (message);
}

juce::SynthesiserVoice*
TrumpetSynth::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int /*midiChannel*/, int midiNoteNumber) const
{
    // The lowest and the highest sounding notes that are not yet released are protected.
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    for (auto* voice : voices)
    {
        if (!voice->canPlaySound (soundToPlay) || voice->isPlayingButReleased())
            continue;

        const int note = voice->getCurrentlyPlayingNote();

        if (low == nullptr || note < low->getCurrentlyPlayingNote())
            low = voice;

        if (top == nullptr || note > top->getCurrentlyPlayingNote())
            top = voice;
    }

    // A single held note is both lowest and highest; it then counts as low only.
    if (top == low)
        top = nullptr;

    // The longest-running candidate that qualifies, found by one scan instead of a sorted list.
    const auto oldest = [&] (auto qualifies) -> juce::SynthesiserVoice*
    {
        juce::SynthesiserVoice* found = nullptr;

        for (auto* voice : voices)
            if (voice->canPlaySound (soundToPlay) && qualifies (*voice) &&
                (found == nullptr || voice->wasStartedBefore (*found)))
                found = voice;

        return found;
    };
    const auto unprotected = [&] (const juce::SynthesiserVoice& voice) { return &voice != low && &voice != top; };

    // A voice already on this pitch goes first, even a protected one.
    if (auto* voice =
            oldest ([&] (const juce::SynthesiserVoice& v) { return v.getCurrentlyPlayingNote() == midiNoteNumber; }))
        return voice;

    if (auto* voice =
            oldest ([&] (const juce::SynthesiserVoice& v) { return unprotected (v) && v.isPlayingButReleased(); }))
        return voice;

    // Voices whose key is up but which a pedal still holds.
    if (auto* voice = oldest ([&] (const juce::SynthesiserVoice& v) { return unprotected (v) && !v.isKeyDown(); }))
        return voice;

    if (auto* voice = oldest (unprotected))
        return voice;

    // Only protected voices are left: with 48 and 72 held, 72 is taken and the bass stays.
    return top != nullptr ? top : low;
}
} // namespace tromvale
