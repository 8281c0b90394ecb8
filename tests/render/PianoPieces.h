#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tromvale::test
{
// Short multi-track Standard MIDI Files in the style of published piano files: a conductor track
// with a tempo map, one track a hand, the pedals in the left hand's track, and many messages
// sharing a tick across and within tracks.

// A rag: 2/4 at 384 ticks a beat, stride bass and syncopated chords, the sustain pedal changed
// (up and down on one tick) with each bass note, a tempo change into the last bar, and the
// program, volume and pan set with reset controllers at the start.
juce::MidiFile ragtimePiece();

// A rubato piece as a recorded performance: 480 ticks a beat, a new tempo on every beat, the
// sustain pedal in steps of a half-pedalled sweep, sostenuto and the soft pedal, note-offs
// written as note-ons of velocity 0, and a final chord let go by All Notes Off.
juce::MidiFile rubatoPiece();
} // namespace tromvale::test
