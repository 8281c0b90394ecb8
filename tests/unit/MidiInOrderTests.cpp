// tromvale::MidiInOrder fills a MidiBuffer with the bytes MidiBuffer::addEvent would give it,
// whatever the events' order and form.
#include "MidiInOrder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Event
{
    std::vector<juce::uint8> bytes;
    int sample;
};

TEST (MidiInOrder, GivesTheBytesAddEventGives)
{
    const std::vector<juce::uint8> sysex{0xf0, 1, 2, 0xf7, 9, 9};
    const std::vector<juce::uint8> meta{0xff, 0x01, 0x03, 'a', 'b', 'c', 'd'};
    const std::vector<juce::uint8> longSysex = []
    {
        std::vector<juce::uint8> bytes (70000, 0x11);
        bytes.front() = 0xf0;
        return bytes;
    }();

    const std::vector<std::vector<Event>> cases{
        {{{0x90, 60, 100}, 0}, {{0x80, 60, 0}, 0}, {{0x90, 62, 100}, 5}},          // in order, one sample twice
        {{{0x90, 60, 100}, 9}, {{0x90, 61, 100}, 3}, {{0x90, 62, 100}, 9}},        // one out of order
        {{sysex, 2}, {meta, 2}, {{0xc0, 5, 7, 7}, 4}},                             // lengths by status
        {{{0x40, 1}, 0}, {{0x90, 60, 100}, 1}, {longSysex, 2}, {{0xb0, 7, 1}, 3}}, // dropped: data bytes, too long
        {{{0x90, 60, 100}, -4}, {{0x80, 60, 0}, -4}},                              // before the block
    };

    for (size_t c = 0; c < cases.size(); ++c)
    {
        juce::MidiBuffer expected, actual;
        tromvale::MidiInOrder inOrder (actual);

        for (const auto& event : cases[c])
        {
            expected.addEvent (event.bytes.data(), (int)event.bytes.size(), event.sample);
            inOrder.add (event.bytes.data(), (int)event.bytes.size(), event.sample);
        }

        EXPECT_EQ (std::vector<juce::uint8> (actual.data.begin(), actual.data.end()),
                   std::vector<juce::uint8> (expected.data.begin(), expected.data.end()))
            << "case " << c;
    }
}

TEST (MidiInOrder, ContinuesABufferThatHoldsEvents)
{
    juce::MidiBuffer expected, actual;

    for (auto* buffer : {&expected, &actual})
        buffer->addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 7);

    expected.addEvent (juce::MidiMessage::noteOn (1, 61, 0.5f), 3);
    expected.addEvent (juce::MidiMessage::noteOn (1, 62, 0.5f), 8);

    tromvale::MidiInOrder inOrder (actual);
    inOrder.add (juce::MidiMessage::noteOn (1, 61, 0.5f), 3);
    inOrder.add (juce::MidiMessage::noteOn (1, 62, 0.5f), 8);

    EXPECT_EQ (std::vector<juce::uint8> (actual.data.begin(), actual.data.end()),
               std::vector<juce::uint8> (expected.data.begin(), expected.data.end()));
}
} // namespace
