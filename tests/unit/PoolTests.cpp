// The voice pool: allocation and stealing, channel messages, pedals and the pitch wheel.

#include "support/EngineRig.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tromvale::TrumpetVoice;
using tromvale::test::EngineRig;
using tromvale::test::nextEnvelopeValue;

// Events at the same position keep the order of the list, as MidiBuffer puts a new event after
// those already there.
juce::MidiBuffer midiOf (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
{
    juce::MidiBuffer midi;
    for (const auto& [message, position] : events)
        midi.addEvent (message, position);
    return midi;
}

// The cast picks the overload taking a velocity of 0 to 127; a plain int would be ambiguous
// between that one and the float one.
juce::MidiMessage on (int channel, int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8)velocity);
}

juce::MidiMessage cc (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

// Falling below the sustain level (every test lets its notes reach the sustain first).
bool isReleasing (const TrumpetVoice& voice)
{
    // A copy, so taking two samples from it leaves the voice's own envelope where it was and a
    // test can ask repeatedly.
    auto envelope = voice.getEnvelope();
    const float a = envelope.getNextSample();
    const float b = envelope.getNextSample();
    // The fall alone would not do: an envelope decaying towards 0.82 from above falls too.
    return voice.isVoiceActive() && b < a && a < 0.82f;
}

TEST (Pool, TwelveVoicesThenTheThirteenthNoteStealsWithoutRelease)
{
    EngineRig rig (48000.0);
    juce::MidiBuffer chord;
    // One sample apart, so the notes have a definite age: 50 is the oldest and 51 the next.
    for (int i = 0; i < 12; ++i)
        chord.addEvent (on (1, 50 + i), i);
    rig.render (2000, chord);
    ASSERT_EQ (rig.activeVoices(), 12);

    rig.render (64, midiOf ({{on (1, 70), 0}}));
    EXPECT_EQ (rig.activeVoices(), 12);

    // The lowest and highest held notes are protected; the oldest of the others goes at once.
    EXPECT_NE (rig.findVoice (1, 50), nullptr);
    // Gone within the block that stole it, so it had no release tail.
    EXPECT_EQ (rig.findVoice (1, 51), nullptr);
    EXPECT_NE (rig.findVoice (1, 61), nullptr);

    // The new note starts from silence: 64 samples into a 24 ms attack.
    auto* stolen = rig.findVoice (1, 70);
    ASSERT_NE (stolen, nullptr);
    // The attack lasts 0.024 * 48000 = 1152 samples. The block used 64 of them, so the next value
    // is the 65th, 65 / 1152 = 0.056; a voice that kept the stolen note's level would be far above
    // that.
    EXPECT_NEAR (nextEnvelopeValue (*stolen), 65.0f / (0.024f * 48000.0f), 1.0e-5f);
}

TEST (Pool, SameNoteTwiceLeavesTheFirstReleasingAndStartsASecondVoice)
{
    EngineRig rig (48000.0);
    rig.render (8000, midiOf ({{on (1, 60), 0}}));
    rig.render (100, midiOf ({{on (1, 60), 0}}));

    // Both voices play note 60 on channel 1, so they are told apart by index and not by findVoice.
    EXPECT_EQ (rig.activeVoices(), 2);
    EXPECT_TRUE (isReleasing (rig.voice (0)));
    EXPECT_EQ (rig.voice (1).getCurrentlyPlayingNote(), 60);
    EXPECT_FALSE (isReleasing (rig.voice (1)));

    // 7200 samples, enough for the release to end, while the second voice is still held.
    rig.render (48000 * 150 / 1000);
    EXPECT_FALSE (rig.voice (0).isVoiceActive());
    EXPECT_TRUE (rig.voice (1).isVoiceActive());
}

TEST (Pool, AllSoundOffCutsOnlyItsChannelAndAllNotesOffReleasesIt)
{
    EngineRig rig (48000.0);
    // Note 60 sounds on channels 5 and 1, so a message matched by note instead of channel would
    // show.
    rig.render (8000, midiOf ({{on (5, 60), 0}, {on (5, 64), 0}, {on (1, 60), 0}, {on (16, 67), 0}, {on (2, 72), 0}}));
    ASSERT_EQ (rig.activeVoices(), 5);

    rig.render (64, midiOf ({{cc (5, 120, 0), 10}}));
    EXPECT_EQ (rig.findVoice (5, 60), nullptr);
    EXPECT_EQ (rig.findVoice (5, 64), nullptr);
    EXPECT_EQ (rig.activeVoices(), 3);

    // Controller 123 releases where 120 cut: the voice is still found after the block and fades
    // out over the next 150 ms.
    rig.render (64, midiOf ({{cc (2, 123, 0), 0}}));
    ASSERT_NE (rig.findVoice (2, 72), nullptr);
    EXPECT_TRUE (isReleasing (*rig.findVoice (2, 72)));
    EXPECT_FALSE (isReleasing (*rig.findVoice (1, 60)));

    rig.render (48000 * 150 / 1000);
    EXPECT_EQ (rig.findVoice (2, 72), nullptr);
    EXPECT_EQ (rig.activeVoices(), 2);
}

TEST (Pool, SustainPedalHoldsReleasedNotesUntilLifted)
{
    EngineRig rig (48000.0);
    // The pedal goes down one sample before the note.
    rig.render (64, midiOf ({{cc (3, 64, 127), 0}, {on (3, 60), 1}}));
    rig.render (64, midiOf ({{juce::MidiMessage::noteOff (3, 60), 0}}));
    rig.render (48000);
    ASSERT_NE (rig.findVoice (3, 60), nullptr);
    // Exact equality: a second after the key came up, the envelope still sits on the sustain
    // level.
    EXPECT_EQ (nextEnvelopeValue (*rig.findVoice (3, 60)), 0.82f);

    rig.render (64, midiOf ({{cc (3, 64, 0), 0}}));
    EXPECT_TRUE (isReleasing (*rig.findVoice (3, 60)));
}

TEST (Pool, SostenutoHoldsOnlyTheNotesDownWhenPressed)
{
    EngineRig rig (48000.0);
    // The order is the point: 60 is down when the pedal is pressed at sample 1, and 64 arrives at
    // sample 2, too late to be held.
    rig.render (8000, midiOf ({{on (1, 60), 0}, {cc (1, 66, 127), 1}, {on (1, 64), 2}}));
    rig.render (64, midiOf ({{juce::MidiMessage::noteOff (1, 60), 0}, {juce::MidiMessage::noteOff (1, 64), 0}}));
    // Long enough for 64 to be falling, yet short enough for its voice still to be active when it
    // is looked up.
    rig.render (1000);
    EXPECT_FALSE (isReleasing (*rig.findVoice (1, 60)));
    EXPECT_TRUE (isReleasing (*rig.findVoice (1, 64)));

    rig.render (64, midiOf ({{cc (1, 66, 0), 0}}));
    EXPECT_TRUE (isReleasing (*rig.findVoice (1, 60)));
}

TEST (Pool, PitchWheelIsPerChannelAndRememberedForNewNotes)
{
    EngineRig rig (48000.0);
    rig.render (64, midiOf ({{on (1, 60), 0}, {on (2, 60), 0}}));
    rig.render (64, midiOf ({{juce::MidiMessage::pitchWheel (2, 0), 5}}));

    // The wheel spans two semitones each way around 8192, so 0 gives 2^(-2/12). The top, 16383, is
    // only 8191 steps up and gives 2^(8191/8192 * 2/12), which is the 8191/49152 below.
    const double down = std::pow (2.0, -1.0 / 6.0);
    EXPECT_EQ (rig.findVoice (1, 60)->getBendRatio(), 1.0);
    EXPECT_NEAR (rig.findVoice (2, 60)->getBendRatio(), down, 1.0e-15);

    // No wheel message comes with the new notes: channel 2 must remember its bend, and channel 3,
    // whose wheel has not moved, must start at exactly 1.
    rig.render (64, midiOf ({{on (2, 67), 0}, {on (3, 67), 0}, {juce::MidiMessage::pitchWheel (1, 16383), 1}}));
    EXPECT_NEAR (rig.findVoice (2, 67)->getBendRatio(), down, 1.0e-15);
    EXPECT_EQ (rig.findVoice (3, 67)->getBendRatio(), 1.0);
    EXPECT_NEAR (rig.findVoice (1, 60)->getBendRatio(), std::pow (2.0, 8191.0 / 49152.0), 1.0e-15);

    // A releasing voice still follows its channel's wheel.
    rig.render (64, midiOf ({{juce::MidiMessage::noteOff (2, 60), 0}, {juce::MidiMessage::pitchWheel (2, 8192), 1}}));
    // The note had only 192 of the attack's 1152 samples, so it falls from well below 0.82; had it
    // missed the note-off it would still be rising.
    EXPECT_TRUE (isReleasing (*rig.findVoice (2, 60)));
    EXPECT_EQ (rig.findVoice (2, 60)->getBendRatio(), 1.0);
}

TEST (Pool, EveryNoteOnEveryChannelSounds)
{
    EngineRig rig (48000.0);
    for (int channel = 1; channel <= 16; ++channel)
    {
        for (int note = 0; note < 128; ++note)
        {
            // The velocity runs from 1 to 127 and is never 0, which MIDI treats as a note-off.
            const auto out = rig.render (128, midiOf ({{on (channel, note, 1 + note % 127), 0}}));
            EXPECT_NE (rig.findVoice (channel, note), nullptr) << channel << "/" << note;
            EXPECT_GT (out.getMagnitude (0, 128), 0.0f) << channel << "/" << note;
            // Channel 0 means all channels and false means no tail, so the next note finds an
            // empty pool and steals nothing.
            rig.synth.allNotesOff (0, false);
        }
    }
}

TEST (Pool, NothingSoundsAfterPrepareOrResetOnAnyChannel)
{
    auto processor = tromvale::test::createInstrument();
    juce::AudioBuffer<float> buffer (2, 512);

    for (const bool viaReset : {false, true})
    {
        processor->prepareToPlay (48000.0, 512);
        // Leaves one note in each state: 60 held by the pedal alone after its note-off, 64 in its
        // release, and 67 with its key still down.
        auto midi = midiOf ({{cc (4, 64, 127), 0}, {on (4, 60), 0}, {on (9, 64), 0}, {on (16, 67), 0}});
        midi.addEvent (juce::MidiMessage::noteOff (4, 60), 100);
        midi.addEvent (juce::MidiMessage::noteOff (9, 64), 200);
        processor->processBlock (buffer, midi);
        // Without sound here, the silence checked below would prove nothing.
        ASSERT_GT (buffer.getMagnitude (0, 512), 0.0f);

        if (viaReset)
            processor->reset();
        else
            processor->prepareToPlay (48000.0, 512); // same rate: only the notes are stopped

        for (int block = 0; block < 3; ++block)
        {
            // Cleared so that the note-ons of the first block are not played again.
            midi.clear();
            processor->processBlock (buffer, midi);
            EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f) << viaReset;
        }
    }
}
} // namespace
