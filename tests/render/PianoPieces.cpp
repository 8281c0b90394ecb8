#include "PianoPieces.h"

#include <vector>

namespace tromvale::test
{
namespace
{
using Message = juce::MidiMessage;

void at (juce::MidiMessageSequence& track, int tick, Message message)
{
    message.setTimeStamp (tick);
    track.addEvent (message);
}

// A note, its end written as a note-off or, as recorded performances often write it, as a
// note-on of velocity 0.
void note (juce::MidiMessageSequence& track, int tick, int length, int key, int velocity, bool offAsNoteOn = false)
{
    at (track, tick, Message::noteOn (1, key, (juce::uint8)velocity));
    at (track, tick + length, offAsNoteOn ? Message::noteOn (1, key, (juce::uint8)0) : Message::noteOff (1, key));
}

juce::MidiMessageSequence conductor (const char* name, int beatsPerBar, const std::vector<std::pair<int, int>>& tempi)
{
    juce::MidiMessageSequence track;
    at (track, 0, Message::textMetaEvent (3, name));
    at (track, 0, Message::timeSignatureMetaEvent (beatsPerBar, 4));
    at (track, 0, Message::keySignatureMetaEvent (0, true));

    for (const auto& [tick, bpm] : tempi)
        at (track, tick, Message::tempoMetaEvent (60000000 / bpm));

    return track;
}

juce::MidiFile fileOf (int ticksPerBeat, std::vector<juce::MidiMessageSequence> tracks, int end)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerBeat);

    for (auto& track : tracks)
    {
        track.updateMatchedPairs();
        at (track, end, Message::endOfTrack());
        file.addTrack (track);
    }

    return file;
}
} // namespace

juce::MidiFile ragtimePiece()
{
    constexpr int beat = 384, sixteenth = beat / 4, bar = 2 * beat, bars = 3;
    constexpr int end = bars * bar + beat;

    juce::MidiMessageSequence right, left;
    at (right, 0, Message::textMetaEvent (3, "Right hand"));
    at (left, 0, Message::textMetaEvent (3, "Left hand"));

    // The start as sequencers write it: reset, program, volume, pan, pedal up, all on tick 0.
    at (left, 0, Message::controllerEvent (1, 121, 0));
    at (left, 0, Message::programChange (1, 0));
    at (left, 0, Message::controllerEvent (1, 7, 100));
    at (left, 0, Message::controllerEvent (1, 10, 64));
    at (left, 0, Message::controllerEvent (1, 64, 0));

    // Syncopated right hand: sixteenths 0, 1, 3, 4, 6 and 7 of each bar, every other one a third.
    const int steps[] = {0, 1, 3, 4, 6, 7};
    const int melody[] = {76, 79, 81, 79, 76, 72, 74, 76, 79, 84, 81, 79, 77, 76, 74, 72, 71, 72};
    int m = 0;

    for (int b = 0; b < bars; ++b)
        for (const int step : steps)
        {
            const int tick = b * bar + step * sixteenth;
            const int key = melody[m++ % std::size (melody)];
            note (right, tick, step % 3 == 0 ? sixteenth : 2 * sixteenth - 12, key, 70 + (m * 7) % 40);
            if (m % 2 == 0)
                note (right, tick, sixteenth, key - 4, 55);
        }

    // Stride left hand: bass octave on the beat, a chord on the off-beat; the pedal is changed on
    // each bass note, up and down on its tick, before the note in one bar and after it in the next.
    const int bass[] = {36, 43, 41, 36, 43, 36};
    for (int b = 0; b < bars; ++b)
        for (int half = 0; half < 2; ++half)
        {
            const int tick = b * bar + half * beat;
            const int key = bass[2 * b + half];

            if (b % 2 == 0)
            {
                at (left, tick, Message::controllerEvent (1, 64, 0));
                at (left, tick, Message::controllerEvent (1, 64, 127));
            }
            note (left, tick, beat / 2 - 10, key, 90);
            note (left, tick, beat / 2 - 10, key + 12, 80);
            if (b % 2 == 1)
            {
                at (left, tick, Message::controllerEvent (1, 64, 0));
                at (left, tick, Message::controllerEvent (1, 64, 127));
            }

            // The chord ends on the next bass note's tick, where the pedal changes.
            for (const int chord : {key + 19, key + 24, key + 28})
                note (left, tick + beat / 2, beat / 2, chord, 60);
        }

    // The last chord, held by the pedal after its keys go up, then the pedal up.
    for (const int key : {48, 60, 64, 67, 72})
        note (left, bars * bar, beat / 2, key, 85);
    at (left, end, Message::controllerEvent (1, 64, 0));

    return fileOf (
        beat,
        {conductor ("Rag", 2, {{0, 100}, {(bars - 1) * bar, 92}, {(bars - 1) * bar + beat + 5, 80}}), right, left},
        end);
}

juce::MidiFile rubatoPiece()
{
    constexpr int beat = 480, beats = 4;
    constexpr int end = beats * beat + beat / 2;

    juce::MidiMessageSequence right, left;

    // A new tempo on every beat, and one between beats.
    std::vector<std::pair<int, int>> tempi;
    const int bpm[] = {72, 66, 74, 63};
    for (int b = 0; b < beats; ++b)
        tempi.emplace_back (b * beat, bpm[b]);
    tempi.emplace_back (2 * beat + beat / 3, 58);

    // Right hand: arpeggios in eighths, overlapping a little, note-offs as note-ons of velocity 0.
    const int arpeggio[] = {67, 72, 76, 79, 76, 72, 69, 72, 77, 81, 77, 72};
    for (int i = 0; i < 2 * (beats - 1); ++i)
        note (right, i * beat / 2, beat / 2 + 15, arpeggio[i % std::size (arpeggio)], 50 + (i * 11) % 45, true);

    // Left hand: a bass note a beat; the pedal swept up and down again just after each new
    // harmony (every other beat), in steps of 20 ticks, as a half-pedalling pianist does.
    const int bass[] = {48, 55, 53};
    for (int b = 0; b < beats - 1; ++b)
    {
        note (left, b * beat, beat - 5, bass[b], 75, true);

        if (b % 2 == 0)
            for (int step = 0; step < 8; ++step)
                at (left,
                    b * beat + 10 + 20 * step,
                    Message::controllerEvent (1, 64, std::abs (127 - 36 * step) % 128));
    }

    // Sostenuto holds the second beat's bass note over the soft-pedalled third beat, and lets it
    // go on the last chord's tick.
    at (left, beat + 30, Message::controllerEvent (1, 66, 127));
    at (left, 2 * beat, Message::controllerEvent (1, 67, 127));
    at (left, 3 * beat, Message::controllerEvent (1, 66, 0));
    at (left, 3 * beat, Message::controllerEvent (1, 67, 0));

    // The last chord, let go by All Notes Off on the tick the pedal goes up.
    for (const int key : {36, 48, 64, 67, 72})
        at (right, (beats - 1) * beat, Message::noteOn (1, key, (juce::uint8)70));
    at (right, end, Message::allNotesOff (1));
    at (left, end, Message::controllerEvent (1, 64, 0));

    return fileOf (beat, {conductor ("Rubato", 3, tempi), right, left}, end);
}
} // namespace tromvale::test
