#include "BlockPlan.h"

namespace tromvale::render
{
namespace
{
// The bytes a message takes in an LV2 atom sequence: the event's time and atom header, and its
// body padded to 8 bytes.
size_t sequenceBytes (const juce::MidiMessage& message)
{
    return 16 + ((size_t)message.getRawDataSize() + 7) / 8 * 8;
}
} // namespace

BlockPlan::BlockPlan (const juce::MidiMessageSequence& eventsIn, const std::vector<juce::int64>& samplesIn)
    : events (eventsIn), samples (samplesIn)
{
    jassert ((size_t)events.getNumEvents() == samples.size());
}

int BlockPlan::parameterKey (const juce::MidiMessage& message)
{
    const int channel = message.getChannel() - 1;

    if (message.isController())
        return channel * keysPerChannel + message.getControllerNumber();
    if (message.isChannelPressure())
        return channel * keysPerChannel + 128;
    if (message.isPitchWheel())
        return channel * keysPerChannel + 129;
    return -1;
}

Block BlockPlan::next (int nextEvent, juce::int64 position, juce::int64 longest)
{
    jassert (longest > 0);
    ++blocks;

    int ranks = 0;
    size_t bytes = 0;

    // What the block holds at the sample of the last event taken: the first event there, the
    // rank of the last parameter there, and whether an event (not a parameter) came there.
    juce::int64 sample = -1;
    int firstAtSample = nextEvent;
    int lastRank = -1;
    bool eventAtSample = false;

    int i = nextEvent;

    for (; i < events.getNumEvents() && samples[(size_t)i] < position + longest; ++i)
    {
        if (samples[(size_t)i] != sample)
        {
            sample = samples[(size_t)i];
            firstAtSample = i;
            lastRank = -1;
            eventAtSample = false;
        }

        const auto& message = events.getEventPointer (i)->message;
        const auto size = sequenceBytes (message);
        bool ends = i > nextEvent && bytes + size > maxMidiBytes;

        if (const int key = parameterKey (message); key >= 0)
        {
            auto& parameter = seen[(size_t)key];

            if (parameter.block != blocks)
                parameter = {blocks, ranks++, -1};

            // The client would hand this one over before what precedes it at its sample.
            ends = ends || eventAtSample || parameter.sample == sample || parameter.rank < lastRank;
            lastRank = parameter.rank;
            parameter.sample = sample;
        }
        else
        {
            eventAtSample = true;
        }

        // A block that ends at a later sample leaves all of that sample's events to the next; one
        // that ends where it starts hands over those before this one.
        if (ends)
            return {(int)(sample - position), (sample > position ? firstAtSample : i) - nextEvent};

        bytes += size;
    }

    return {(int)longest, i - nextEvent};
}
} // namespace tromvale::render
