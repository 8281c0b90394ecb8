// The renderer's MIDI file fed one kind of content at three sizes: read, its parameter changes
// resolved and its events played through the built module, as tromvale-render plays them. Four
// times the input may cost at most eight times the time (tests/support/Scaling.h).

#include "HostedInstruments.h"
#include "HostedPlugin.h"
#include "ParameterValues.h"
#include "Phrase.h"
#include "Renderer.h"
#include "support/Scaling.h"

#include <memory>
#include <string>
#include <vector>

using tromvale::test::scaling::blockSize;
using tromvale::test::scaling::Row;
using tromvale::test::scaling::sampleRate;
using tromvale::test::scaling::Work;

namespace
{
using Bytes = std::vector<unsigned char>;

void appendNumber (Bytes& bytes, uint32_t value, int numBytes)
{
    for (int i = numBytes; --i >= 0;)
        bytes.push_back ((unsigned char)(value >> (8 * i)));
}

// A track's events as a Standard MIDI File writes them: each a variable-length delta in ticks,
// then the event's bytes.
class Track
{
public:
    Track& event (uint32_t delta, const Bytes& message)
    {
        Bytes length;
        length.push_back ((unsigned char)(delta & 0x7f));

        while ((delta >>= 7) != 0)
            length.insert (length.begin(), (unsigned char)(0x80 | (delta & 0x7f)));

        body.insert (body.end(), length.begin(), length.end());
        body.insert (body.end(), message.begin(), message.end());
        return *this;
    }

    // A meta or system exclusive event: its status (and type), a variable-length length, the data.
    Track& withLength (uint32_t delta, Bytes status, const Bytes& data)
    {
        Track length;
        length.event ((uint32_t)data.size(), {});
        status.insert (status.end(), length.body.begin(), length.body.end());
        status.insert (status.end(), data.begin(), data.end());
        return event (delta, status);
    }

    Track& note (uint32_t delta, int key, bool on)
    {
        return event (delta, {(unsigned char)(on ? 0x90 : 0x80), (unsigned char)(36 + key % 48), 100});
    }

    Bytes chunk() const
    {
        Bytes bytes{'M', 'T', 'r', 'k'};
        appendNumber (bytes, (uint32_t)body.size() + 4, 4);
        bytes.insert (bytes.end(), body.begin(), body.end());
        bytes.insert (bytes.end(), {0, 0xff, 0x2f, 0});
        return bytes;
    }

private:
    Bytes body;
};

// A file of format 1, 480 ticks a beat, holding the tracks.
Bytes midiFile (const std::vector<Track>& tracks)
{
    Bytes bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    appendNumber (bytes, (uint32_t)tracks.size(), 2);
    appendNumber (bytes, 480, 2);

    for (const auto& track : tracks)
    {
        const auto chunk = track.chunk();
        bytes.insert (bytes.end(), chunk.begin(), chunk.end());
    }

    return bytes;
}

juce::AudioPluginInstance& instrument()
{
    return tromvale::test::scaling::hostedInstrument (tromvale::host::builtPluginBundle());
}

// Reads the file, resolves its parameter changes and plays its events, as tromvale-render does.
Work readsAndPlays (const Bytes& bytes)
{
    auto file = std::make_shared<juce::TemporaryFile> (".mid");
    EXPECT_TRUE (file->getFile().replaceWithData (bytes.data(), bytes.size()));

    return [file]
    {
        tromvale::render::Phrase phrase;
        juce::String error;
        ASSERT_TRUE (tromvale::render::readMidiFile (file->getFile(), phrase, error)) << error;

        auto& instance = instrument();
        for (const auto& change : phrase.changes)
            if (auto* parameter = tromvale::render::findParameter (instance, change.id))
            {
                float normalised = 0.0f;
                tromvale::render::normalisedValueFor (*parameter, change.id, change.value, normalised, error);
            }

        const auto length = (juce::int64)std::llround ((phrase.endSeconds() + 0.01) * sampleRate);
        tromvale::render::renderPhrase (instance, phrase.events, {}, sampleRate, blockSize, length);
    };
}

Row midiRow (const std::string& name, const std::string& unit, size_t smallest, std::function<Bytes (size_t)> make)
{
    return {"MIDI file: " + name, unit, smallest, [make] (size_t size) { return readsAndPlays (make (size)); }};
}

std::vector<Row> midiRows()
{
    return {
        midiRow ("notes at one instant",
                 "notes",
                 4096,
                 [] (size_t size)
                 {
                     Track track;
                     for (size_t i = 0; i < size; ++i)
                         track.note (0, (int)i, true);
                     for (size_t i = 0; i < size; ++i)
                         track.note (i == 0 ? 48 : 0, (int)i, false);
                     return midiFile ({track});
                 }),
        midiRow ("notes in sequence",
                 "notes",
                 512,
                 [] (size_t size)
                 {
                     Track track;
                     for (size_t i = 0; i < size; ++i)
                         track.note (1, (int)i, true).note (1, (int)i, false);
                     return midiFile ({track});
                 }),
        midiRow ("a long system exclusive message",
                 "bytes",
                 256 << 10,
                 [] (size_t size)
                 {
                     Track track;
                     track.withLength (0, {0xf0}, Bytes (size, 0x11)).note (0, 0, true).note (48, 0, false);
                     return midiFile ({track});
                 }),
        midiRow ("many tracks",
                 "tracks",
                 256,
                 [] (size_t size)
                 {
                     std::vector<Track> tracks (size);
                     for (size_t i = 0; i < size; ++i)
                         tracks[i].note ((uint32_t)i % 7, (int)i, true).note (48, (int)i, false);
                     return midiFile (tracks);
                 }),
        midiRow ("many tempo changes",
                 "tempo changes",
                 512,
                 [] (size_t size)
                 {
                     Track tempo, notes;
                     for (size_t i = 0; i < size; ++i)
                     {
                         tempo.event (1, {0xff, 0x51, 3, 0x07, (unsigned char)(i % 256), 0x20});
                         notes.note (i == 0 ? 1 : 0, (int)i, true).note (1, (int)i, false);
                     }
                     return midiFile ({tempo, notes});
                 }),
        midiRow ("a long set text",
                 "characters",
                 64 << 10,
                 [] (size_t size)
                 {
                     const auto text = "set level=-6." + std::string (size, '0');
                     Track track;
                     track.withLength (0, {0xff, 0x01}, Bytes (text.begin(), text.end()))
                         .note (0, 0, true)
                         .note (48, 0, false);
                     return midiFile ({track});
                 }),
        midiRow ("many set texts",
                 "texts",
                 256,
                 [] (size_t size)
                 {
                     const std::string text = "set level=-6";
                     Track track;
                     for (size_t i = 0; i < size; ++i)
                         track.withLength (1, {0xff, 0x01}, Bytes (text.begin(), text.end()));
                     return midiFile ({track.note (0, 0, true).note (48, 0, false)});
                 }),
    };
}

class MidiScaling : public ::testing::TestWithParam<Row>
{
};

TEST_P (MidiScaling, FourTimesTheInputCostsAtMostEightTimesTheTime)
{
    tromvale::test::scaling::expectLinear (GetParam());
}

INSTANTIATE_TEST_SUITE_P (Render, MidiScaling, ::testing::ValuesIn (midiRows()), tromvale::test::scaling::testName);
} // namespace
