/*
 * Lets the sound play on every note and channel, and silences all-sound-off at once, where the
 * base class would allow a release.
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
        allNotesOff (message.getChannel(), false);
        return;
    }

    juce::Synthesiser::handleMidiEvent (message);
}
} // namespace tromvale
