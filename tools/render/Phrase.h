#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tromvale::render
{
// A parameter change at a time in the phrase, in the parameter's own units ("ensemble", "1").
struct ParameterChange
{
    double seconds = 0.0;
    juce::String id;
    juce::String value;
};

// What the renderer plays: MIDI events timed in seconds, all tracks merged, plus the parameter
// changes that the file asks for.
struct Phrase
{
    juce::MidiMessageSequence events; // timestamps in seconds, no meta events
    std::vector<ParameterChange> changes;

    // The time of the last event or change.
    double endSeconds() const;
};

// A text or marker meta event whose text is "set ID=VALUE" is the renderer's way for a MIDI
// file to change a parameter at a time: "set ensemble=1" turns the ensemble on there.
bool parseChangeText (const juce::String& text, juce::String& id, juce::String& value);
juce::String changeText (const juce::String& id, const juce::String& value);

// Merges every track of the file, honouring its tempo map (the file is converted to seconds).
Phrase phraseFromMidiFile (juce::MidiFile file);

// Reads a Standard MIDI File. On failure returns false and sets error to one line.
bool readMidiFile (const juce::File& file, Phrase& phrase, juce::String& error);
} // namespace tromvale::render
