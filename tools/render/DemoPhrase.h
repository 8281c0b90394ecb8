#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tromvale::render
{
// The project's demo phrase: a four-bar fanfare in C at 104 bpm, one track, 480 ticks a beat.
// Bars 1 and 2 mix detached and legato notes, bar 3 holds a G5 (the voice's own vibrato grows
// on it) and ends with a pitch-wheel fall, and bar 4, on MIDI channel 2 so that the bent wheel
// of channel 1 stays out of it, turns the ensemble on (a "set ensemble=1" marker) and ends on
// a held chord. assets/demo-fanfare.mid is this file, written by tromvale-make-demo-midi.
juce::MidiFile makeDemoFanfare();
} // namespace tromvale::render
