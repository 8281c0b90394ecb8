#include "AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace tromvale::render
{
bool writeWav (const juce::AudioBuffer<float>& audio,
               double sampleRate,
               SampleFormat format,
               const juce::File& file,
               juce::String& error)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (!stream->openedOk() || !stream->setPosition (0) || !stream->truncate().wasOk())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    // JUCE's WAV writer stores 32-bit samples as IEEE floats.
    const int bits = format == SampleFormat::float32 ? 32 : 24;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int)audio.getNumChannels(), bits, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now

    if (writer == nullptr)
    {
        error = "cannot write a WAV file with these settings: " + file.getFullPathName();
        return false;
    }

    if (!writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || !writer->flush())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    return true;
}

bool writePng (const juce::Image& image, const juce::File& file, juce::String& error)
{
    juce::FileOutputStream stream (file);

    if (!stream.openedOk() || !stream.setPosition (0) || !stream.truncate().wasOk())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    juce::PNGImageFormat png;

    if (!png.writeImageToStream (image, stream))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    // The file stream buffers its output, so a PNG that encoded well can still fail to reach the
    // disk. The status is read after the flush for that reason.
    stream.flush();

    if (stream.getStatus().failed())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    return true;
}
} // namespace tromvale::render
