#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>

namespace tromvale
{
// Adds events to a MidiBuffer where MidiBuffer::addEvent puts them, after every event at the same
// or an earlier sample, and in the same bytes; but an event at or after the last one is appended
// in constant time. addEvent looks for an event's place from the buffer's start, so that the n
// events of one block, which hosts hand over in time order, cost it n * n / 2 steps. The
// framework's wrappers fill their block's buffer through this (cmake/JuceMends.cmake).
class MidiInOrder
{
public:
    explicit MidiInOrder (juce::MidiBuffer& target) : buffer (target)
    {
        for (const auto event : buffer)
            lastSample = event.samplePosition;
    }

    void add (const juce::MidiMessage& message, int sample)
    {
        add (message.getRawData(), message.getRawDataSize(), sample);
    }

    void add (const void* data, int maxBytes, int sample)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);
        const auto numBytes = maxBytes > 0 ? eventLength (bytes, maxBytes) : 0;

        if (numBytes <= 0 || numBytes > 0xffff || (!buffer.isEmpty() && sample < lastSample))
        {
            buffer.addEvent (data, maxBytes, sample);
            return;
        }

        // The layout MidiBuffer keeps: the sample as an int32, the size as a uint16, the bytes.
        const auto start = buffer.data.size();
        buffer.data.insertMultiple (start, 0, (int)(sizeof (juce::int32) + sizeof (juce::uint16)) + numBytes);
        auto* d = buffer.data.begin() + start;
        juce::writeUnaligned<juce::int32> (d, sample);
        juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), (juce::uint16)numBytes);
        std::memcpy (d + sizeof (juce::int32) + sizeof (juce::uint16), bytes, (size_t)numBytes);
        lastSample = sample;
    }

private:
    // The length MidiBuffer::addEvent takes for the event that starts the bytes: a system
    // exclusive message up to its end byte, a meta event by its length field, any other by its
    // status byte; none for data bytes.
    static int eventLength (const juce::uint8* data, int maxBytes)
    {
        const auto status = data[0];

        if (status == 0xf0 || status == 0xf7)
        {
            int i = 1;

            while (i < maxBytes)
                if (data[i++] == 0xf7)
                    break;

            return i;
        }

        if (status == 0xff)
        {
            if (maxBytes == 1)
                return 1;

            const auto length = juce::MidiMessage::readVariableLengthValue (data + 1, maxBytes - 1);
            return juce::jmin (maxBytes, length.value + 2 + length.bytesUsed);
        }

        if (status >= 0x80)
            return juce::jmin (maxBytes, juce::MidiMessage::getMessageLengthFromFirstByte (status));

        return 0;
    }

    juce::MidiBuffer& buffer;
    int lastSample = 0;
};
} // namespace tromvale
