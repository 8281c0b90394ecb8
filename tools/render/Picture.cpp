#include "Picture.h"

#include <cmath>

namespace tromvale::render
{
namespace
{
constexpr int width = 1200;
constexpr int height = 720;
// The bottom of the colour scale and also the level given to silence, which would otherwise be
// minus infinity. The spectrogram's caption spells out the same range.
constexpr float floorDb = -100.0f;
constexpr double lowestHz = 50.0;

const juce::Colour background (0xff14161c);
const juce::Colour panel (0xff1d2029);
const juce::Colour gridColour (0xff3a3f4d);
const juce::Colour textColour (0xffd8dbe3);
// Translucent, so that the second channel drawn over the first leaves it visible. There are two
// entries, which is why drawWaveform stops at two channels, and the waveform's caption names these
// colours.
const juce::Colour channelColours[] = {juce::Colour (0xd04fa3ff), juce::Colour (0xb0ffa64f)};

juce::Font labelFont (float size)
{
    return juce::Font (size);
}

// A step between axis marks of 1, 2 or 5 times a power of ten giving about `marks` marks.
double niceStep (double span, int marks)
{
    // A span of 7 with 10 marks gives raw 0.7 and power 0.1; 0.1, 0.2 and 0.5 are too small, so
    // the step is 1. The span must be above zero, since the logarithm of zero is not finite.
    const double raw = span / marks;
    const double power = std::pow (10.0, std::floor (std::log10 (raw)));

    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * power >= raw)
            return factor * power;

    return 10.0 * power;
}

juce::String secondsText (double seconds, double step)
{
    return juce::String (seconds, step < 1.0 ? 1 : 0) + " s";
}

juce::Colour heat (float db)
{
    // Dark blue through violet and orange to pale yellow as the level rises.
    static const juce::Colour stops[] = {juce::Colour (0xff0b0d1a),
                                         juce::Colour (0xff3b1d6e),
                                         juce::Colour (0xffa3286b),
                                         juce::Colour (0xfff0703a),
                                         juce::Colour (0xfffff1a8)};
    // Maps the range onto 0 to 4, the four gaps between the stops: -40 dB gives 2.4, which is 40%
    // of the way from the third stop to the fourth. At 0 dB the position is 4, and capping the
    // index at 3 keeps index + 1 inside the array.
    const float position = juce::jlimit (0.0f, 1.0f, (db - floorDb) / -floorDb) * 4.0f;
    const int index = std::min (3, (int)position);
    return stops[index].interpolatedWith (stops[index + 1], position - (float)index);
}

void drawTimeAxis (juce::Graphics& g, juce::Rectangle<int> area, double seconds)
{
    // The lower bound keeps empty audio from dividing by zero; it then gets a single mark at 0 s.
    const double step = niceStep (std::max (seconds, 0.001), 10);
    g.setFont (labelFont (12.0f));

    for (double t = 0.0; t <= seconds + 1.0e-9; t += step)
    {
        const int x = area.getX() + juce::roundToInt (t / std::max (seconds, 0.001) * area.getWidth());
        g.setColour (gridColour);
        g.drawVerticalLine (x, (float)area.getY(), (float)area.getBottom());
        g.setColour (textColour);
        g.drawText (secondsText (t, step), x - 30, area.getBottom() + 2, 60, 14, juce::Justification::centred);
    }
}

void drawWaveform (juce::Graphics& g, juce::Rectangle<int> area, const juce::AudioBuffer<float>& audio)
{
    const int samples = audio.getNumSamples();
    const float middle = (float)area.getCentreY();
    const float halfHeight = (float)area.getHeight() * 0.5f;

    g.setFont (labelFont (12.0f));
    for (const float level : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f})
    {
        const float y = middle - level * halfHeight;
        g.setColour (gridColour);
        g.drawHorizontalLine (juce::roundToInt (y), (float)area.getX(), (float)area.getRight());
        g.setColour (textColour);
        g.drawText (
            juce::String (level, 1), area.getX() - 44, juce::roundToInt (y) - 7, 38, 14, juce::Justification::right);
    }

    if (samples == 0)
        return;

    for (int ch = 0; ch < std::min (2, audio.getNumChannels()); ++ch)
    {
        g.setColour (channelColours[ch]);
        const float* data = audio.getReadPointer (ch);

        for (int x = 0; x < area.getWidth(); ++x)
        {
            // Taking at least one sample per column keeps short audio visible: with 545 samples on
            // 1090 columns, each sample fills two. The product is formed in 64 bits because column
            // times sample count leaves the int range at about two million samples.
            const int begin = (int)((juce::int64)x * samples / area.getWidth());
            const int end = std::max (begin + 1, (int)((juce::int64) (x + 1) * samples / area.getWidth()));
            const auto range =
                juce::FloatVectorOperations::findMinAndMax (data + begin, std::min (end, samples) - begin);
            const float top = middle - juce::jlimit (-1.0f, 1.0f, range.getEnd()) * halfHeight;
            const float bottom = middle - juce::jlimit (-1.0f, 1.0f, range.getStart()) * halfHeight;
            g.fillRect (juce::Rectangle<float> ((float)(area.getX() + x), top, 1.0f, std::max (1.0f, bottom - top)));
        }
    }
}

void drawSpectrogram (juce::Graphics& g,
                      juce::Rectangle<int> area,
                      const juce::AudioBuffer<float>& audio,
                      double sampleRate)
{
    // About 60 to 90 ms a frame at any rate: 4096 points at 48 kHz, 512 at 8 kHz.
    const int size = juce::nextPowerOfTwo (juce::roundToInt (sampleRate / 16.0));
    const int samples = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    const double highestHz = std::min (20000.0, sampleRate * 0.5);
    const double logSpan = std::log (highestHz / lowestHz);

    // Hann window, scaled so that a full-scale sine reads 0 dB.
    std::vector<double> window ((size_t)size);
    double windowSum = 0.0;
    for (int i = 0; i < size; ++i)
    {
        window[(size_t)i] = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size);
        windowSum += window[(size_t)i];
    }

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    std::vector<std::complex<double>> frame ((size_t)size);
    std::vector<float> levels ((size_t)size / 2);

    for (int x = 0; x < area.getWidth(); ++x)
    {
        // The frame is centred on the middle of the column's time span, and where it reaches past
        // either end of the audio it is filled with silence.
        const int centre = (int)((x + 0.5) * samples / area.getWidth());

        for (int i = 0; i < size; ++i)
        {
            const int n = centre - size / 2 + i;
            double sum = 0.0;

            if (n >= 0 && n < samples)
                for (int ch = 0; ch < channels; ++ch)
                    sum += (double)audio.getSample (ch, n);

            frame[(size_t)i] = {sum / std::max (1, channels) * window[(size_t)i], 0.0};
        }

        fft (frame);

        // A full-scale sine centred on a bin has magnitude windowSum / 2 there, because the other
        // half sits at the mirrored negative frequency. Doubling and dividing by windowSum gives a
        // gain of 1.
        for (size_t k = 0; k < levels.size(); ++k)
            levels[k] = juce::Decibels::gainToDecibels ((float)(2.0 * std::abs (frame[k]) / windowSum), floorDb);

        for (int y = 0; y < area.getHeight(); ++y)
        {
            // Row 0 is the highest frequency and the last row the lowest. At 48 kHz, halfway down
            // is 1000 Hz, the geometric mean of 50 and 20000. That is bin 85.33, so the level is
            // taken a third of the way from bin 85 to bin 86.
            const double hz = lowestHz * std::exp (logSpan * (area.getHeight() - 1 - y) / (area.getHeight() - 1));
            const double bin = hz * size / sampleRate;
            const auto k = std::min (levels.size() - 2, (size_t)bin);
            const float fraction = (float)(bin - (double)k);
            image.setPixelAt (x, y, heat (levels[k] + fraction * (levels[k + 1] - levels[k])));
        }
    }

    g.drawImageAt (image, area.getX(), area.getY());

    g.setFont (labelFont (12.0f));
    for (const double hz : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0})
    {
        if (hz > highestHz)
            break;

        // The inverse of the row formula above, so the marks line up with the pixels only while
        // both agree.
        const int y =
            area.getY() + juce::roundToInt ((1.0 - std::log (hz / lowestHz) / logSpan) * (area.getHeight() - 1));
        g.setColour (gridColour.withAlpha (0.6f));
        g.drawHorizontalLine (y, (float)area.getX(), (float)area.getRight());
        g.setColour (textColour);
        const auto text = hz >= 1000.0 ? juce::String (hz / 1000.0, 0) + " kHz" : juce::String (hz, 0) + " Hz";
        g.drawText (text, area.getX() - 64, y - 7, 58, 14, juce::Justification::right);
    }
}
} // namespace

void fft (std::vector<std::complex<double>>& data)
{
    const size_t n = data.size();

    // Puts the elements in bit-reversed order, which lets the passes below work in place. j counts
    // with its bits mirrored, carrying from the top bit down: for 8 elements it runs 4, 2, 6, 1
    // and so on. Swapping only when i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;

        if (i < j)
            std::swap (data[i], data[j]);
    }

    // Each pass joins pairs of transforms of half the length. No scaling is applied, so magnitudes
    // grow with the size and the caller has to divide.
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -2.0 * juce::MathConstants<double>::pi / (double)length;
        const std::complex<double> step (std::cos (angle), std::sin (angle));

        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> twiddle (1.0, 0.0);

            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto even = data[start + k];
                const auto odd = data[start + k + length / 2] * twiddle;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
}

juce::Image drawPicture (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::String& title)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    const double seconds = audio.getNumSamples() / sampleRate;
    const juce::Rectangle<int> waveArea (80, 44, width - 110, 200);
    const juce::Rectangle<int> spectrumArea (80, 300, width - 110, height - 300 - 40);

    g.setColour (textColour);
    g.setFont (labelFont (16.0f));
    g.drawText (title, 20, 10, width - 40, 22, juce::Justification::left);
    g.setFont (labelFont (13.0f));
    g.drawText (audio.getNumChannels() > 1 ? "Waveform (blue: left, orange: right)" : "Waveform",
                waveArea.getX(),
                waveArea.getY() - 18,
                400,
                16,
                juce::Justification::left);
    g.drawText ("Spectrogram (dB below full scale, 0 to -100)",
                spectrumArea.getX(),
                spectrumArea.getY() - 18,
                500,
                16,
                juce::Justification::left);

    g.setColour (panel);
    g.fillRect (waveArea);
    // The grid comes before the waveform, which stays on top of it. The spectrogram is an opaque
    // image that fills its area, so there the time axis has to follow it.
    drawTimeAxis (g, waveArea, seconds);
    drawWaveform (g, waveArea, audio);
    drawSpectrogram (g, spectrumArea, audio, sampleRate);
    drawTimeAxis (g, spectrumArea, seconds);
    return image;
}
} // namespace tromvale::render
