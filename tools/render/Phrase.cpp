/*
 * Flattens a MIDI file into one timeline in seconds, with playable events on one side and
 * parameter changes on the other. readMidiFile loads the file and hands it to phraseFromMidiFile,
 * which merges the tracks and picks out changes with parseChangeText. changeText writes the same
 * syntax that parseChangeText reads, so the two must change together.
 */
#include "Phrase.h"

namespace tromvale::render
{
namespace
{
constexpr int textEvent = 1;
constexpr int markerEvent = 6;
} // namespace

// Relies on events being sorted, since getEndTime reads the last one. A change can end the phrase
// too: notes up to 2.0 s and a change at 3.5 s give 3.5. An empty phrase gives 0.
double Phrase::endSeconds() const
{
    double end = events.getNumEvents() > 0 ? events.getEndTime() : 0.0;

    for (const auto& change : changes)
        end = std::max (end, change.seconds);

    return end;
}

bool parseChangeText (const juce::String& text, juce::String& id, juce::String& value)
{
    const auto trimmed = text.trim();

    if (!trimmed.startsWith ("set ") || !trimmed.containsChar ('='))
        return false;

    // Skips the four characters of "set ", so "set ensemble=1" gives "ensemble" and "1". id and
    // value are overwritten even if one turns out empty and the result is false.
    const auto assignment = trimmed.substring (4);
    id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
    return id.isNotEmpty() && value.isNotEmpty();
}

juce::String changeText (const juce::String& id, const juce::String& value)
{
    return "set " + id + "=" + value;
}

Phrase phraseFromMidiFile (juce::MidiFile file)
{
    // Has to come before the merge, while the tempo events that define the conversion are still in
    // the tracks.
    file.convertTimestampTicksToSeconds();

    Phrase phrase;

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        for (const auto* holder : *file.getTrack (t))
        {
            const auto& message = holder->message;

            if (!message.isMetaEvent())
            {
                phrase.events.addEvent (message);
                continue;
            }

            const int type = message.getMetaEventType();
            juce::String id, value;

            if ((type == textEvent || type == markerEvent) &&
                parseChangeText (message.getTextFromTextMetaEvent(), id, value))
                phrase.changes.push_back ({message.getTimeStamp(), id, value});
        }
    }

    phrase.events.sort();
    // A stable sort keeps changes with equal times in the order they were read, so the later of
    // two settings for one parameter stays later.
    std::stable_sort (phrase.changes.begin(),
                      phrase.changes.end(),
                      [] (const auto& a, const auto& b) { return a.seconds < b.seconds; });
    return phrase;
}

bool readMidiFile (const juce::File& file, Phrase& phrase, juce::String& error)
{
    if (!file.existsAsFile())
    {
        error = "no such MIDI file: " + file.getFullPathName();
        return false;
    }

    juce::FileInputStream stream (file);

    if (!stream.openedOk())
    {
        error = "cannot read the MIDI file: " + file.getFullPathName();
        return false;
    }

    juce::MidiFile midiFile;

    // The true asks JUCE to supply missing note-offs.
    if (!midiFile.readFrom (stream, true) || midiFile.getNumTracks() == 0)
    {
        error = "not a readable Standard MIDI File: " + file.getFullPathName();
        return false;
    }

    phrase = phraseFromMidiFile (std::move (midiFile));
    return true;
}
} // namespace tromvale::render
