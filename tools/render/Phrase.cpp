#include "Phrase.h"

#include <algorithm>
#include <vector>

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

namespace
{
using Track = std::vector<juce::MidiMessage>;

// A track with the note-offs that MidiMessageSequence::updateMatchedPairs adds, in one pass: a
// note-on whose key still sounds on its channel from an earlier note-on is preceded by a note-off
// of that key, at its time.
Track withMatchingNoteOffs (const juce::MidiMessageSequence& sequence)
{
    Track track;
    track.reserve ((size_t)sequence.getNumEvents());
    std::vector<bool> sounding (16 * 256, false);
    const auto key = [] (const juce::MidiMessage& m)
    { return (size_t)((m.getChannel() - 1) * 256 + m.getNoteNumber()); };

    for (const auto* holder : sequence)
    {
        const auto& message = holder->message;

        if (message.isNoteOn())
        {
            if (sounding[key (message)])
                track.push_back (juce::MidiMessage::noteOff (message.getChannel(), message.getNoteNumber())
                                     .withTimeStamp (message.getTimeStamp()));
            sounding[key (message)] = true;
        }
        else if (message.isNoteOff())
        {
            sounding[key (message)] = false;
        }

        track.push_back (message);
    }

    return track;
}

Track eventsOf (const juce::MidiMessageSequence& sequence)
{
    Track track;
    track.reserve ((size_t)sequence.getNumEvents());

    for (const auto* holder : sequence)
        track.push_back (holder->message);

    return track;
}

// The messages in time order, those of one time in the order given (as MidiMessageSequence::addEvent
// puts them, one by one).
void sortByTime (std::vector<const juce::MidiMessage*>& messages)
{
    std::stable_sort (messages.begin(),
                      messages.end(),
                      [] (const auto* a, const auto* b) { return a->getTimeStamp() < b->getTimeStamp(); });
}

// The file's tempo map, which converts a time in ticks to seconds as MidiFile::convertTimestampTicksToSeconds
// does, with the same arithmetic in the same order, but in logarithmic time: the state of the
// conversion after each time at which tempo or time-signature events stand is kept.
class TempoMap
{
public:
    TempoMap (const std::vector<Track>& tracks, int format) : timeFormat (format)
    {
        std::vector<const juce::MidiMessage*> events;

        for (const auto isWanted : {&juce::MidiMessage::isTempoMetaEvent, &juce::MidiMessage::isTimeSignatureMetaEvent})
            for (const auto& track : tracks)
                for (const auto& message : track)
                    if ((message.*isWanted)())
                        events.push_back (&message);

        sortByTime (events);

        const auto tickLength = 1.0 / (timeFormat & 0x7fff);
        Step step{0.0, 0.0, 0.0, 0.5 * tickLength};

        for (size_t i = 0; i < events.size();)
        {
            step.correctedTime += (events[i]->getTimeStamp() - step.lastTime) * step.secondsPerTick;
            step.time = step.lastTime = events[i]->getTimeStamp();

            for (; i < events.size() && events[i]->getTimeStamp() == step.time; ++i)
                if (events[i]->isTempoMetaEvent())
                    step.secondsPerTick = tickLength * events[i]->getTempoSecondsPerQuarterNote();

            steps.push_back (step);
        }

        start = Step{0.0, 0.0, 0.0, 0.5 * tickLength};
    }

    double seconds (double ticks) const
    {
        if (timeFormat < 0)
            return ticks / (-(timeFormat >> 8) * (timeFormat & 0xff));

        // The state after every time before this one.
        const auto after = std::lower_bound (
            steps.begin(), steps.end(), ticks, [] (const Step& step, double t) { return step.time < t; });
        const auto& step = after == steps.begin() ? start : *(after - 1);
        return step.correctedTime + (ticks - step.lastTime) * step.secondsPerTick;
    }

private:
    struct Step
    {
        double time, lastTime, correctedTime, secondsPerTick;
    };

    int timeFormat;
    std::vector<Step> steps;
    Step start{};
};

// Every track merged, in seconds, with the parameter changes it asks for. Each step takes time in
// proportion to the events (and their logarithm), however they are spread over tracks and time.
Phrase phraseFromTracks (std::vector<Track> tracks, int timeFormat)
{
    if (timeFormat != 0)
    {
        const TempoMap tempoMap (tracks, timeFormat);
        std::vector<std::vector<double>> seconds;

        for (const auto& track : tracks)
        {
            seconds.emplace_back();
            for (const auto& message : track)
                seconds.back().push_back (tempoMap.seconds (message.getTimeStamp()));
        }

        for (size_t t = 0; t < tracks.size(); ++t)
            for (size_t i = 0; i < tracks[t].size(); ++i)
                tracks[t][i].setTimeStamp (seconds[t][i]);
    }

    Phrase phrase;
    std::vector<const juce::MidiMessage*> events;

    for (const auto& track : tracks)
    {
        for (const auto& message : track)
        {
            if (!message.isMetaEvent())
            {
                events.push_back (&message);
                continue;
            }

            const int type = message.getMetaEventType();
            juce::String id, value;

            if ((type == textEvent || type == markerEvent) &&
                parseChangeText (message.getTextFromTextMetaEvent(), id, value))
                phrase.changes.push_back ({message.getTimeStamp(), id, value});
        }
    }

    // Added in time order, each event goes to the end at once.
    sortByTime (events);
    for (const auto* message : events)
        phrase.events.addEvent (*message);

    std::stable_sort (phrase.changes.begin(),
                      phrase.changes.end(),
                      [] (const auto& a, const auto& b) { return a.seconds < b.seconds; });
    return phrase;
}
} // namespace

Phrase phraseFromMidiFile (juce::MidiFile file)
{
    std::vector<Track> tracks;

    for (int t = 0; t < file.getNumTracks(); ++t)
        tracks.push_back (eventsOf (*file.getTrack (t)));

    return phraseFromTracks (std::move (tracks), file.getTimeFormat());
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

    // The note-offs that the reader would match up (in time that grows with the square of the
    // notes at one instant) are added in one pass instead.
    juce::MidiFile midiFile;

    if (!midiFile.readFrom (stream, false) || midiFile.getNumTracks() == 0)
    {
        error = "not a readable Standard MIDI File: " + file.getFullPathName();
        return false;
    }

    std::vector<Track> tracks;

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        tracks.push_back (withMatchingNoteOffs (*midiFile.getTrack (t)));

    phrase = phraseFromTracks (std::move (tracks), midiFile.getTimeFormat());
    return true;
}
} // namespace tromvale::render
