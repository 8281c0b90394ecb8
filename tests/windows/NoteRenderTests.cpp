// The Windows module renders the same note as the Linux module, sample for sample: the Linux
// render is written by tromvale-render-note before this test runs (ctest fixture windows_linux_note).
#include "HostedPlugin.h"
#include "NoteRender.h"
#include "support/ModuleUnderTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace tromvale::crosscheck
{
namespace
{
TEST (CrossPlatformRender, NoteMatchesTheLinuxRender)
{
    const juce::File reference (TROMVALE_LINUX_NOTE_RENDER);
    juce::AudioBuffer<float> expected;
    ASSERT_TRUE (readRender (reference, expected)) << "no Linux render in " << reference.getFullPathName();

    juce::String error;
    const auto plugin = host::loadInstrument (test::moduleUnderTest(), sampleRate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto actual = renderNote (*plugin);
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

    float peak = 0.0f;
    float largest = 0.0f;
    int where[2] = {0, 0};
    for (int c = 0; c < actual.getNumChannels(); ++c)
    {
        peak = std::max (peak, actual.getMagnitude (c, 0, actual.getNumSamples()));
        for (int i = 0; i < actual.getNumSamples(); ++i)
        {
            const float difference = std::abs (actual.getSample (c, i) - expected.getSample (c, i));
            if (!std::isnan (largest) && (std::isnan (difference) || difference > largest)) // NaN fails
            {
                largest = difference;
                where[0] = c;
                where[1] = i;
            }
        }
    }

    std::printf (
        "largest difference from the Linux render: %g (channel %d, sample %d)\n", (double)largest, where[0], where[1]);
    EXPECT_LE (largest, 1.0e-6f) << "channel " << where[0] << ", sample " << where[1];
    EXPECT_GT (peak, 0.01f); // a note, not silence on both sides
}

} // namespace
} // namespace tromvale::crosscheck
