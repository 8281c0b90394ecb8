/*
 * Plays one fixed note through a hosted plug-in and stores or reloads the result as a raw float
 * file. renderNote prepares the plug-in for offline use, feeds it MIDI block by block and gathers
 * the blocks into one buffer. The writer and the reader share the magic word and field order, so a
 * change to one must be made in the other.
 */
#include "NoteRender.h"

namespace tromvale::crosscheck
{
namespace
{
constexpr int noteOffAt = 24000;
constexpr int totalSamples = 57600;
constexpr int magic = 0x52565254; // "TRVR" read as a little-endian word
} // namespace

juce::AudioBuffer<float> renderNote (juce::AudioPluginInstance& plugin)
{
    plugin.enableAllBuses();
    plugin.setNonRealtime (true);
    plugin.prepareToPlay (sampleRate, blockSize);

    const int channels = plugin.getTotalNumOutputChannels();
    juce::AudioBuffer<float> out (channels, totalSamples);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < totalSamples; start += blockSize)
    {
        const int length = std::min (blockSize, totalSamples - start);
        block.setSize (channels, length, false, false, true);
        block.clear();
        midi.clear();

        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8)100), 0);
        // The event goes into the block that contains it, at an offset within that block: 24000
        // falls in the block starting at 23808, at offset 192.
        if (noteOffAt >= start && noteOffAt < start + length)
            midi.addEvent (juce::MidiMessage::noteOff (1, 69), noteOffAt - start);

        plugin.processBlock (block, midi);

        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, start, block, c, 0, length);
    }

    plugin.releaseResources();
    return out;
}

bool writeRender (const juce::AudioBuffer<float>& audio, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so an older render has to go first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (!stream.openedOk())
        return false;

    stream.writeInt (magic);
    stream.writeInt (audio.getNumChannels());
    stream.writeInt (audio.getNumSamples());
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            stream.writeFloat (audio.getSample (c, i));

    stream.flush();
    return stream.getStatus().wasOk();
}

bool readRender (const juce::File& file, juce::AudioBuffer<float>& audio)
{
    juce::FileInputStream stream (file);
    if (!stream.openedOk() || stream.readInt() != magic)
        return false;

    const int channels = stream.readInt();
    const int samples = stream.readInt();
    // Three 4-byte header fields plus 4 bytes per sample: 12 + 2 * 57600 * 4 = 460812 for stereo.
    // A truncated or padded file is refused before the buffer is resized.
    const auto expectedSize = 12 + juce::int64 (channels) * samples * 4;
    if (channels <= 0 || channels > 64 || samples <= 0 || stream.getTotalLength() != expectedSize)
        return false;

    audio.setSize (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, stream.readFloat());

    return true;
}
} // namespace tromvale::crosscheck
