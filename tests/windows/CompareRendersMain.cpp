// Compares two renders of tromvale-render, sample by sample:
//   tromvale-compare-renders EXPECTED.wav ACTUAL.wav TOLERANCE
// They must have the same rate, channels and length, no sample may differ by more than
// TOLERANCE (a NaN differs by any amount), and the expected render must not be silence. Prints
// the largest difference and where it is, and exits 1 if they do not match.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <limits>

namespace
{
struct Render
{
    double sampleRate = 0.0;
    juce::AudioBuffer<float> audio;
};

bool read (const char* path, Render& render)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr || reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        std::cerr << "tromvale-compare-renders: not a readable WAV file: " << file.getFullPathName() << "\n";
        return false;
    }

    render.sampleRate = reader->sampleRate;
    render.audio.setSize ((int)reader->numChannels, (int)reader->lengthInSamples);
    return reader->read (&render.audio, 0, render.audio.getNumSamples(), 0, true, true);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: tromvale-compare-renders EXPECTED.wav ACTUAL.wav TOLERANCE\n";
        return 2;
    }

    Render expected, actual;
    if (!read (argv[1], expected) || !read (argv[2], actual))
        return 1;

    const auto& a = expected.audio;
    const auto& b = actual.audio;
    if (expected.sampleRate != actual.sampleRate || a.getNumChannels() != b.getNumChannels() ||
        a.getNumSamples() != b.getNumSamples())
    {
        std::cout << "different renders: " << expected.sampleRate << " Hz, " << a.getNumChannels() << " channels, "
                  << a.getNumSamples() << " samples expected; " << actual.sampleRate << " Hz, " << b.getNumChannels()
                  << " channels, " << b.getNumSamples() << " samples\n";
        return 1;
    }

    double largest = 0.0;
    int channel = 0, sample = 0, differing = 0;
    float peak = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
    {
        peak = std::max (peak, a.getMagnitude (c, 0, a.getNumSamples()));
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const double difference = std::abs ((double)a.getSample (c, i) - (double)b.getSample (c, i));
            if (difference == 0.0)
                continue;

            ++differing;
            if (std::isnan (difference) || difference > largest)
            {
                largest = std::isnan (difference) ? std::numeric_limits<double>::infinity() : difference;
                channel = c;
                sample = i;
            }
        }
    }

    const double tolerance = std::strtod (argv[3], nullptr);
    std::cout << "largest difference " << largest << " (channel " << channel << ", sample " << sample << "), "
              << differing << " of " << a.getNumChannels() * a.getNumSamples() << " samples differ, peak " << peak
              << "\n";

    if (peak < 0.01f)
    {
        std::cout << "the expected render is silent\n";
        return 1;
    }
    return largest <= tolerance ? 0 : 1;
}
