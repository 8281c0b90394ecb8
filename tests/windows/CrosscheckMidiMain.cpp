// Writes the MIDI files that tromvale-render plays through the Linux and the Windows module for
// the cross-platform comparison (tests/windows/render-crosscheck.sh):
//   tromvale-crosscheck-midi DIR
// Each file is in the style of what users render: sequenced piano with its pedal changes and a
// tempo map (and the renderer tests' two piano pieces, tests/render/PianoPieces.h), a held note
// under controller traffic, and the pedal change that hosts are most likely to get wrong.
#include "render/PianoPieces.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <iostream>

namespace
{
constexpr int ticksPerQuarter = 960;
constexpr int sustain = 64;
constexpr int sostenuto = 66;
constexpr int softPedal = 67;

int beats (double quarters)
{
    return juce::roundToInt (quarters * ticksPerQuarter);
}

juce::MidiMessage at (juce::MidiMessage message, int tick)
{
    message.setTimeStamp (tick);
    return message;
}

void tempo (juce::MidiMessageSequence& track, int tick, double bpm)
{
    track.addEvent (at (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / bpm)), tick));
}

void note (juce::MidiMessageSequence& track, int channel, int key, int velocity, int start, int length)
{
    track.addEvent (at (juce::MidiMessage::noteOn (channel, key, (juce::uint8)velocity), start));
    track.addEvent (at (juce::MidiMessage::noteOff (channel, key), start + length));
}

void controller (juce::MidiMessageSequence& track, int channel, int number, int value, int tick)
{
    track.addEvent (at (juce::MidiMessage::controllerEvent (channel, number, value), tick));
}

void text (juce::MidiMessageSequence& track, const char* words, int tick)
{
    track.addEvent (at (juce::MidiMessage::textMetaEvent (1, words), tick));
}

juce::MidiFile fileOf (std::initializer_list<const juce::MidiMessageSequence*> tracks)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    for (const auto* track : tracks)
    {
        auto ended = *track;
        ended.updateMatchedPairs();
        file.addTrack (ended);
    }
    return file;
}

// C4 struck and held by the sustain pedal; at 1.0 s the pedal changes (up, then down again at the
// same tick), which lets the note go; at 2.5 s the pedal goes up. 120 bpm, one track.
juce::MidiFile pedalChange()
{
    juce::MidiMessageSequence track;
    tempo (track, 0, 120.0);
    note (track, 1, 60, 90, 0, beats (0.5));
    controller (track, 1, sustain, 127, beats (0.2));
    controller (track, 1, sustain, 0, beats (2.0));
    controller (track, 1, sustain, 127, beats (2.0));
    controller (track, 1, sustain, 0, beats (5.0));
    return fileOf ({&track});
}

// Eight bars of sequenced piano in three tracks: a conductor track with a tempo map (120 bpm, 100
// from bar 3, a ritardando beat by beat in the last bar), the right hand (channel 1: a legato
// melody in overlapping eighths, repeated notes, chords) and the left hand (channel 2: a bass
// note and a chord each bar, the sustain pedal changed on the bar's first tick before and after
// the bass note, sostenuto in bars 5 and 6, the soft pedal in bar 7). The pedal holds more notes
// than there are voices, so voices are stolen.
juce::MidiFile pianoWithTempoMap()
{
    juce::MidiMessageSequence conductor, right, left;
    conductor.addEvent (at (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0));
    tempo (conductor, 0, 120.0);
    tempo (conductor, beats (8.0), 100.0);
    const double ritardando[] = {90.0, 80.0, 70.0, 60.0};
    for (int beat = 0; beat < 4; ++beat)
        tempo (conductor, beats (28.0 + beat), ritardando[beat]);

    const int melody[] = {72, 74, 76, 79, 77, 76, 74, 72, 71, 72, 74, 72, 76, 76, 76, 74};
    const int roots[] = {48, 45, 41, 43, 48, 45, 41, 43};
    for (int bar = 0; bar < 8; ++bar)
    {
        const int start = beats (4.0 * bar);

        for (int eighth = 0; eighth < 8; ++eighth)
        {
            const int key = melody[(bar * 8 + eighth) % 16] + (bar >= 4 ? 12 : 0);
            // Overlapping by a 32nd: each note starts before the last one ends.
            note (right, 1, key, 70 + 5 * (eighth % 4), start + beats (0.5 * eighth), beats (0.625));
        }
        if (bar % 2 == 1) // a chord on the last beat
            for (const int key : {64, 67, 72})
                note (right, 1, key, 85, start + beats (3.0), beats (1.0));

        // The pedal changed on the bar's first tick: up, the new bass note, down again.
        controller (left, 2, sustain, 0, start);
        note (left, 2, roots[bar], 95, start, beats (1.5));
        controller (left, 2, sustain, 127, start);
        for (const int offset : {7, 12, 16})
            note (left, 2, roots[bar] + offset, 60, start + beats (1.0), beats (0.5));
    }

    controller (left, 2, sostenuto, 127, beats (16.25));
    controller (left, 2, sostenuto, 0, beats (24.0));
    controller (left, 2, softPedal, 127, beats (24.0));
    controller (left, 2, softPedal, 0, beats (28.0));
    controller (left, 2, sustain, 0, beats (33.0));
    return fileOf ({&conductor, &right, &left});
}

// A held note under controller traffic, 120 bpm (a tick is 1/1920 s), two tracks: pitch-wheel
// ramps of one event every two ticks (crossing block boundaries, several in each block), 1000
// mod-wheel events within 10 ticks (5.2 ms), channel pressure and key pressure, controller and note tied on one tick in
// both orders, "set" events inside blocks, then All Notes Off and All Sound Off.
juce::MidiFile controllerTraffic()
{
    juce::MidiMessageSequence lead, second;
    tempo (lead, 0, 120.0);
    const int step = 2; // ticks
    note (lead, 1, 67, 100, 0, beats (6.0));

    for (int i = 0; i <= 1000; ++i) // up to the top of the wheel and back down, 1.04 s
    {
        const int value = 8192 + (i <= 500 ? i : 1000 - i) * 8191 / 500;
        lead.addEvent (at (juce::MidiMessage::pitchWheel (1, value), beats (1.0) + i * step));
        lead.addEvent (at (juce::MidiMessage::channelPressureChange (1, i * 127 / 1000), beats (1.0) + i * step));
    }
    for (int i = 0; i < 1000; ++i)
        controller (lead, 1, 1, i % 128, beats (5.0) + i / 100);

    // On one tick: the pedal before a note, and a note before the pedal's release.
    controller (second, 2, sustain, 127, beats (2.5));
    note (second, 2, 60, 80, beats (2.5), beats (0.25));
    note (second, 2, 64, 80, beats (3.5), beats (0.25));
    controller (second, 2, sustain, 0, beats (3.5));
    second.addEvent (at (juce::MidiMessage::aftertouchChange (2, 64, 90), beats (3.6)));

    text (lead, "set brightness=0.3", beats (1.51));
    text (lead, "set ensemble=1", beats (3.003));
    text (lead, "set level=-6", beats (4.2));

    note (second, 2, 48, 90, beats (6.0), beats (2.0));
    note (second, 2, 55, 90, beats (6.0), beats (2.0));
    controller (second, 2, 123, 0, beats (7.0)); // All Notes Off: they release
    note (lead, 1, 72, 90, beats (7.5), beats (2.0));
    controller (lead, 1, 120, 0, beats (8.0)); // All Sound Off: silent at once
    return fileOf ({&lead, &second});
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tromvale-crosscheck-midi DIR\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (!folder.createDirectory())
    {
        std::cerr << "tromvale-crosscheck-midi: cannot make " << folder.getFullPathName() << "\n";
        return 1;
    }

    const std::pair<const char*, std::function<juce::MidiFile()>> files[] = {
        {"pedal-change.mid", pedalChange},
        {"piano-tempo-map.mid", pianoWithTempoMap},
        {"controller-traffic.mid", controllerTraffic},
        {"ragtime.mid", tromvale::test::ragtimePiece},
        {"rubato.mid", tromvale::test::rubatoPiece},
    };
    for (const auto& [name, make] : files)
    {
        juce::MemoryOutputStream data;
        const auto target = folder.getChildFile (name);
        if (!make().writeTo (data, 1) || !target.replaceWithData (data.getData(), data.getDataSize()))
        {
            std::cerr << "tromvale-crosscheck-midi: cannot write " << target.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
