#include "DemoPhrase.h"

#include "ParameterIds.h"
#include "Phrase.h"
#include "PitchWheel.h"

namespace tromvale::render
{
namespace
{
constexpr int beat = 480;
constexpr int bar = 4 * beat;

struct Note
{
    int start;
    int length;
    int key;
    int velocity;
};

void addNote (juce::MidiMessageSequence& track, int channel, const Note& note)
{
    auto on = juce::MidiMessage::noteOn (channel, note.key, (juce::uint8)note.velocity);
    auto off = juce::MidiMessage::noteOff (channel, note.key);
    on.setTimeStamp (note.start);
    off.setTimeStamp (note.start + note.length);
    track.addEvent (on);
    track.addEvent (off);
}

void addAt (juce::MidiMessageSequence& track, juce::MidiMessage message, int tick)
{
    message.setTimeStamp (tick);
    track.addEvent (message);
}
} // namespace

juce::MidiFile makeDemoFanfare()
{
    constexpr int g4 = 67, c5 = 72, d5 = 74, e5 = 76, g5 = 79, c6 = 84;

    // Legato notes end where the next begins; detached ones leave a gap.
    const Note firstBars[] = {
        // bar 1: two detached pick-up notes, a legato rise, a detached top note
        {0, 150, g4, 92},
        {beat / 2, 150, g4, 86},
        {beat, beat, c5, 100},
        {2 * beat, beat, e5, 104},
        {3 * beat, 300, g5, 112},
        // bar 2: legato fall, then two detached notes
        {bar, 3 * beat / 2, e5, 98},
        {bar + 3 * beat / 2, beat / 2, d5, 90},
        {bar + 2 * beat, 300, c5, 96},
        {bar + 3 * beat, 300, g4, 88},
        // bar 3: the held note, falling away on its last beat
        {2 * bar, 4 * beat - 60, g5, 110},
    };

    const Note lastBar[] = {
        {3 * bar, beat / 2, c5, 100},
        {3 * bar + beat / 2, beat / 2, e5, 104},
        {3 * bar + beat, beat / 2, g5, 108},
        {3 * bar + 3 * beat / 2, 5 * beat / 2 - 120, c5, 96},
        {3 * bar + 3 * beat / 2, 5 * beat / 2 - 120, g5, 104},
        {3 * bar + 3 * beat / 2, 5 * beat / 2 - 120, c6, 112},
    };

    juce::MidiMessageSequence track;
    addAt (track, juce::MidiMessage::textMetaEvent (3, "Tromvale demo fanfare"), 0);
    addAt (track, juce::MidiMessage::tempoMetaEvent (60000000 / 104), 0);
    addAt (track, juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0);

    for (const auto& note : firstBars)
        addNote (track, 1, note);

    // The fall: the wheel glides from rest to its bottom (two semitones down) over 3/4 of a beat.
    constexpr int fallStart = 2 * bar + 3 * beat;
    constexpr int fallSteps = 12;
    for (int step = 1; step <= fallSteps; ++step)
        addAt (track,
               juce::MidiMessage::pitchWheel (1, pitch_wheel::centre - pitch_wheel::centre * step / fallSteps),
               fallStart + step * (3 * beat / 4) / fallSteps);

    addAt (track, juce::MidiMessage::textMetaEvent (6, changeText (ids::ensemble, "1")), 3 * bar);

    for (const auto& note : lastBar)
        addNote (track, 2, note);

    addAt (track, juce::MidiMessage::pitchWheel (1, pitch_wheel::centre), 4 * bar);
    track.updateMatchedPairs();
    track.addEvent (juce::MidiMessage::endOfTrack(), 4 * bar);

    juce::MidiFile file;
    file.setTicksPerQuarterNote (beat);
    file.addTrack (track);
    return file;
}
} // namespace tromvale::render
