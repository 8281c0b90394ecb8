#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tromvale::render
{
// One call of the plug-in's process: length samples (0 for a call that only hands over events)
// with the next events of the render.
struct Block
{
    int length = 0;
    int events = 0;
};

// Where the renderer's blocks end, so that both plug-in formats act on every MIDI event at its own
// sample and in the file's order, none dropped:
// - VST3 hands a module its controllers, pitch wheel and channel pressure as points of parameters
//   (its MIDI mapping), apart from its events; JUCE's VST3 client puts them before the events of
//   the same sample, parameter by parameter in the order each first appears in the block. Where
//   the file orders one sample's messages otherwise (a note before a controller, or one
//   controller twice), a block ends at that sample, and a block that starts there hands the
//   messages over in calls of no samples, in order.
// - An LV2 host carries a block's MIDI in an atom sequence of at least 8192 bytes (JUCE's): a
//   block carries at most maxMidiBytes of MIDI, a single longer message alone.
// Both formats get the same blocks, so they give the same samples.
class BlockPlan
{
public:
    // The most bytes of MIDI a block carries: each message takes 16 bytes of the sequence and its
    // own bytes rounded up to 8 (170 three-byte messages), which leaves half of the sequence for
    // the parameter changes made at the block's start.
    static constexpr size_t maxMidiBytes = 4096;

    // events are the render's, at the samples given (in order, one for each event).
    BlockPlan (const juce::MidiMessageSequence& events, const std::vector<juce::int64>& samples);

    // The block at position, at most longest samples long (longest > 0), whose events start at
    // nextEvent.
    Block next (int nextEvent, juce::int64 position, juce::int64 longest);

private:
    // VST3's MIDI mapping: 128 controllers, channel pressure and the pitch wheel on 16 channels.
    static constexpr int keysPerChannel = 130;
    static constexpr int keyCount = 16 * keysPerChannel;

    // The parameter that VST3 hosting hands the message as, or -1 for an event.
    static int parameterKey (const juce::MidiMessage& message);

    const juce::MidiMessageSequence& events;
    const std::vector<juce::int64>& samples;

    // For each parameter: the block in which it was last seen, its place among the block's
    // parameters in the order they first appear, and the last sample it was seen at.
    struct Seen
    {
        juce::uint64 block = 0;
        int rank = 0;
        juce::int64 sample = -1;
    };
    std::vector<Seen> seen = std::vector<Seen> (keyCount);
    juce::uint64 blocks = 0;
};
} // namespace tromvale::render
