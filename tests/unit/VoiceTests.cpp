// One trumpet voice: pitch, bend, resonance table, ramps, envelope, first samples, taper, channel
// handling and when parameters are read.

#include "support/EngineRig.h"
#include "support/GuardedFloats.h"
#include "support/KernelParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using tromvale::TrumpetVoice;
namespace bank = tromvale::oscillator_bank;
using tromvale::test::EngineRig;
using tromvale::test::GuardedFloats;
using tromvale::test::nextEnvelopeValue;
using tromvale::test::setValue;

// Last sample index at which the two channel-0 signals differ, or -1.
int lastDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    int last = -1;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                last = std::max (last, i);
    return last;
}

// Renders the one voice of the rig sample by sample until it frees itself; returns the index of
// the sample at which it did, counted from the call, or -1 if it is still busy after maxSamples.
int samplesUntilFree (EngineRig& rig, int maxSamples)
{
    juce::AudioBuffer<float> buffer (2, 1);
    for (int i = 0; i < maxSamples; ++i)
    {
        rig.voice (0).renderNextBlock (buffer, 0, 1);
        if (!rig.voice (0).isVoiceActive())
            return i;
    }
    return -1;
}

TEST (Voice, NoteFrequencyFollowsEqualTemperamentFromA440)
{
    EngineRig rig (48000.0, 1);
    const struct
    {
        int note;
        double hz;
    } cases[] = {{69, 440.0}, {60, 261.6255653005986}, {81, 880.0}, {0, 8.175798915643707}, {127, 12543.853951415975}};

    for (const auto& c : cases)
    {
        rig.synth.noteOn (1, c.note, 0.8f);
        EXPECT_NEAR (rig.voice (0).getNoteHz(), c.hz, c.hz * 1.0e-14) << c.note;
    }
}

TEST (Voice, WheelPositionsGiveTwoSemitonesEachWay)
{
    EXPECT_EQ (TrumpetVoice::bendRatioForWheel (8192), 1.0);
    EXPECT_NEAR (TrumpetVoice::bendRatioForWheel (0), std::pow (2.0, -1.0 / 6.0), 1.0e-15);
    EXPECT_NEAR (TrumpetVoice::bendRatioForWheel (16383), std::pow (2.0, 8191.0 / 49152.0), 1.0e-15);
    EXPECT_NEAR (TrumpetVoice::bendRatioForWheel (0), 0.891, 0.001);
    EXPECT_NEAR (TrumpetVoice::bendRatioForWheel (16383), 1.12, 0.005);
    EXPECT_NEAR (TrumpetVoice::bendRatioForWheel (4096), std::pow (2.0, -1.0 / 12.0), 1.0e-15);

    EngineRig rig (48000.0, 1);
    rig.synth.noteOn (1, 69, 0.8f);
    EXPECT_EQ (rig.voice (0).getBendRatio(), 1.0);
    rig.voice (0).pitchWheelMoved (0);
    EXPECT_NEAR (rig.voice (0).getBendRatio(), std::pow (2.0, -1.0 / 6.0), 1.0e-15);
}

// The voice's table holds the resonance of each player's harmonics at the note's frequency
// under the bend (the weights themselves are checked with the reference renderer).
void expectTableFor (const TrumpetVoice& voice, double noteHz, double bend)
{
    for (int j = 0; j < bank::numPlayers; ++j)
        for (int h = 1; h <= bank::numHarmonics; ++h)
            EXPECT_NEAR (voice.getResonance (j, h),
                         bank::resonanceWeight (bend * noteHz * bank::detuneFactors[(size_t)j] * h),
                         1.0e-12)
                << "player " << j << ", harmonic " << h;
}

TEST (Voice, ResonanceOfA440)
{
    EngineRig rig (48000.0, 1);
    rig.synth.noteOn (1, 69, 0.8f);
    const auto& voice = rig.voice (0);

    const double firstSeven[] = {1.59, 2.09, 2.46, 2.42, 2.00, 1.51, 1.19};
    for (int h = 1; h <= 7; ++h)
        EXPECT_NEAR (voice.getResonance (0, h), firstSeven[h - 1], 0.005) << h;
    EXPECT_EQ (voice.getResonance (0, 24), 1.0);
    expectTableFor (voice, 440.0, 1.0);
}

TEST (Voice, WheelWhileReleasingAndStealingRecomputeTheWholeTable)
{
    EngineRig rig (48000.0, 1);
    rig.synth.noteOn (1, 69, 0.8f);
    rig.render (100);
    rig.synth.noteOff (1, 69, 0.0f, true);
    rig.render (100);
    ASSERT_TRUE (rig.voice (0).isVoiceActive());

    rig.voice (0).pitchWheelMoved (0);
    expectTableFor (rig.voice (0), 440.0, std::pow (2.0, -1.0 / 6.0));

    // With one voice, the next note takes it over: nothing of the old table survives.
    rig.synth.noteOn (1, 40, 0.8f);
    EXPECT_EQ (rig.voice (0).getCurrentlyPlayingNote(), 40);
    EXPECT_EQ (rig.voice (0).getBendRatio(), 1.0);
    expectTableFor (rig.voice (0), 440.0 * std::pow (2.0, -29.0 / 12.0), 1.0);
}

// A note whose brightness or ensemble parameter moves before the first render call, against the
// same note started at the new value: they agree exactly from the sample at which the ramp ends.
int rampEndIndex (double sampleRate, const char* id, float from, float to)
{
    EngineRig moved (sampleRate, 1), steady (sampleRate, 1);

    setValue (moved.host, id, from);
    moved.synth.noteOn (1, 67, 0.9f);
    setValue (moved.host, id, to);

    setValue (steady.host, id, to);
    steady.synth.noteOn (1, 67, 0.9f);

    return lastDifference (moved.render (4000), steady.render (4000)) + 1;
}

TEST (Voice, BrightnessAndEnsembleRampLengthsFollowTheSampleRate)
{
    const struct
    {
        double rate;
        int brightnessSteps;
        int ensembleSteps;
    } cases[] = {{44100.0, 1102, 1764}, {48000.0, 1200, 1920}};

    for (const auto& c : cases)
    {
        // The last step of a ramp lands on its target, at sample index steps - 1.
        EXPECT_EQ (rampEndIndex (c.rate, "brightness", 0.1f, 0.9f), c.brightnessSteps - 1) << c.rate;
        EXPECT_EQ (rampEndIndex (c.rate, "ensemble", 0.0f, 1.0f), c.ensembleSteps - 1) << c.rate;
        EXPECT_EQ (rampEndIndex (c.rate, "ensemble", 1.0f, 0.0f), c.ensembleSteps - 1) << c.rate;
    }
}

TEST (Voice, FirstSampleWithoutEnsembleIsExactlySilent)
{
    EngineRig rig (48000.0, 1);
    rig.synth.noteOn (1, 69, 1.0f);
    const auto out = rig.render (2);
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    EXPECT_EQ (out.getSample (1, 0), 0.0f);
    EXPECT_NE (out.getSample (0, 1), 0.0f);
}

// At a note's first sample player 0 is silent (phase 0), and players 1 and 2 sound from their
// start phases at 0.996 of their steady frequency (the scoop). The sample rate is chosen so that player 1's
// fundamental sits at 0.44 or 0.48 of it, so that only the fundamentals of players 1 and 2 pass
// the taper. Solving the two channels for the two players' sums shows each taper gain.
TEST (Voice, FirstSampleAndTaperNearNyquist)
{
    for (const double position : {0.44, 0.48})
    {
        const double noteHz = 440.0 * std::pow (2.0, 24.0 / 12.0); // note 93
        const double f1 = noteHz * bank::detuneFactors[1] * 0.996;
        const double f2 = noteHz * bank::detuneFactors[2] * 0.996;
        const double sampleRate = f1 / position;

        EngineRig rig (sampleRate, 1);
        setValue (rig.host, "ensemble", 1.0f);
        setValue (rig.host, "brightness", 1.0f);
        const float velocity = 0.75f;
        rig.synth.noteOn (1, 93, velocity);
        const auto& voice = rig.voice (0);
        const float env = nextEnvelopeValue (voice);

        const auto out = rig.render (1);
        const auto left = (double)out.getSample (0, 0);
        const auto right = (double)out.getSample (1, 0);

        if (position == 0.48)
        {
            EXPECT_NEAR (left, 0.0, 1.0e-12);
            EXPECT_NEAR (right, 0.0, 1.0e-12);
            continue;
        }

        const double gain = (double)env * 0.28 * (double)velocity / 1.65 * 0.55;
        const double det = 0.95 * 0.95 - 0.31 * 0.31;
        const double sum1 = (0.95 * left - 0.31 * right) / (gain * det);
        const double sum2 = (0.95 * right - 0.31 * left) / (gain * det);

        const double rollOff = (0.5 * (double)velocity + 0.5) * (4800.0 + 1800.0) * (double)env + 900.0;
        const double untapered1 = std::exp (-f1 / rollOff) * voice.getResonance (1, 1) *
                                  std::sin (juce::MathConstants<double>::twoPi * bank::startPhases[1]);
        const double untapered2 = std::exp (-f2 / rollOff) * voice.getResonance (2, 1) *
                                  std::sin (juce::MathConstants<double>::twoPi * bank::startPhases[2]);

        EXPECT_NEAR (sum1 / untapered1, 0.5, 1.0e-5);
        EXPECT_NEAR (sum2 / untapered2, (0.48 - f2 / sampleRate) / 0.08, 1.0e-5);
    }
}

TEST (Voice, MonoFoldsBothSidesDownAndExtraChannelsStayUntouched)
{
    EngineRig stereo (44100.0, 1), mono (44100.0, 1), wide (44100.0, 1);
    for (auto* rig : {&stereo, &mono, &wide})
    {
        setValue (rig->host, "ensemble", 1.0f);
        rig->synth.noteOn (1, 64, 0.9f);
    }

    const auto s = stereo.render (3000);
    const auto m = mono.render (3000, {}, 1);

    juce::AudioBuffer<float> w (4, 3000);
    for (int ch = 0; ch < 4; ++ch)
        juce::FloatVectorOperations::fill (w.getWritePointer (ch), 0.25f, 3000);
    wide.voice (0).renderNextBlock (w, 0, 3000);

    float peak = 0.0f;
    for (int i = 0; i < 3000; ++i)
    {
        const float left = s.getSample (0, i);
        const float right = s.getSample (1, i);
        peak = std::max (peak, std::abs (left - right));
        EXPECT_NEAR (m.getSample (0, i), (left + right) * 0.7071f, 2.0e-7f) << i;
        EXPECT_EQ (w.getSample (0, i), 0.25f + left) << i;
        EXPECT_EQ (w.getSample (1, i), 0.25f + right) << i;
        EXPECT_EQ (w.getSample (2, i), 0.25f) << i;
        EXPECT_EQ (w.getSample (3, i), 0.25f) << i;
    }
    EXPECT_GT (peak, 1.0e-3f); // the side players really are panned apart
}

TEST (Voice, RendersOnlyIntoItsRangeAndAddsToWhatIsThere)
{
    EngineRig plain (48000.0, 1), offset (48000.0, 1);
    plain.synth.noteOn (1, 60, 0.8f);
    offset.synth.noteOn (1, 60, 0.8f);

    const auto reference = plain.render (200);
    juce::AudioBuffer<float> buffer (2, 300);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), -0.5f, 300);
    offset.voice (0).renderNextBlock (buffer, 50, 200);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ (buffer.getSample (ch, i), i < 50 || i >= 250 ? -0.5f : -0.5f + reference.getSample (ch, i - 50));
}

TEST (Voice, WithoutANoteOrWithoutSamplesNothingMoves)
{
    EngineRig rig (48000.0, 1);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 3, 0.125f);
    rig.voice (0).renderNextBlock (buffer, 0, 64);
    EXPECT_EQ (buffer.getSample (0, 3), 0.125f);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.125f);

    // A call with no samples only sets the smoother targets, which the next call would set too.
    EngineRig withEmptyCall (48000.0, 1), without (48000.0, 1);
    for (auto* r : {&withEmptyCall, &without})
    {
        r->synth.noteOn (1, 72, 0.7f);
        setValue (r->host, "brightness", 0.95f);
    }
    withEmptyCall.voice (0).renderNextBlock (buffer, 0, 0);
    EXPECT_EQ (lastDifference (withEmptyCall.render (2000), without.render (2000)), -1);
}

TEST (Voice, EnvelopeRisesFallsToSustainAndReleasesFromTheLevelReached)
{
    const double sr = 48000.0;
    EngineRig rig (sr, 1);
    setValue (rig.host, "attack", 10.0f);   // 480 samples
    setValue (rig.host, "release", 100.0f); // 4800 samples
    rig.synth.noteOn (1, 69, 0.8f);
    const auto& voice = rig.voice (0);

    rig.render (239);
    EXPECT_NEAR (nextEnvelopeValue (voice), 0.5f, 1.0e-4f);
    rig.render (241);
    EXPECT_NEAR (nextEnvelopeValue (voice), 1.0f, 2.0e-4f); // at the top, starting the decay
    rig.render (2880);
    EXPECT_NEAR (nextEnvelopeValue (voice), 0.91f, 1.0e-4f); // half way down to 0.82
    rig.render (2890);
    EXPECT_EQ (nextEnvelopeValue (voice), 0.82f);
    rig.render (10000);
    EXPECT_EQ (nextEnvelopeValue (voice), 0.82f);

    rig.synth.noteOff (1, 69, 0.0f, true);
    rig.render (2399);
    EXPECT_NEAR (nextEnvelopeValue (voice), 0.41f, 1.0e-4f);

    // A second stop restarts the fall from here, over the release time set now.
    setValue (rig.host, "release", 400.0f);
    const float reached = nextEnvelopeValue (voice);
    rig.synth.getVoice (0)->stopNote (0.0f, true);
    rig.render (9599);
    EXPECT_NEAR (nextEnvelopeValue (voice), reached / 2.0f, 2.0e-4f);

    const int end = samplesUntilFree (rig, 20000);
    EXPECT_NEAR (end, 9600, 2);
    EXPECT_EQ (rig.voice (0).getCurrentlyPlayingNote(), -1);
}

TEST (Voice, ReleaseFromTheMiddleOfTheAttack)
{
    EngineRig rig (48000.0, 1);
    setValue (rig.host, "attack", 100.0f); // 4800 samples
    setValue (rig.host, "release", 50.0f); // 2400 samples
    rig.synth.noteOn (1, 60, 0.8f);
    rig.render (2400);
    rig.synth.noteOff (1, 60, 0.0f, true);
    rig.render (1199);
    EXPECT_NEAR (nextEnvelopeValue (rig.voice (0)), 0.25f, 1.0e-4f);
    EXPECT_NEAR (samplesUntilFree (rig, 5000), 1200, 2);
}

TEST (Voice, FreesItselfAtTheSampleItsReleaseEndsAndLeavesTheRestOfTheCall)
{
    EngineRig stepped (48000.0, 1), whole (48000.0, 1);
    for (auto* r : {&stepped, &whole})
    {
        setValue (r->host, "release", 30.0f);
        r->synth.noteOn (1, 76, 1.0f);
        r->render (3000);
        r->synth.noteOff (1, 76, 0.0f, true);
    }

    const int end = samplesUntilFree (stepped, 5000);
    ASSERT_NEAR (end, 1440, 2);

    juce::AudioBuffer<float> buffer (2, 3000);
    buffer.clear();
    whole.voice (0).renderNextBlock (buffer, 0, 3000);
    EXPECT_FALSE (whole.voice (0).isVoiceActive());
    EXPECT_NE (buffer.getSample (0, end - 1), 0.0f);
    EXPECT_EQ (buffer.getSample (0, end), 0.0f); // the last sample, rendered silent
    EXPECT_EQ (buffer.getMagnitude (end, 3000 - end), 0.0f);

    juce::AudioBuffer<float> marked (2, 100);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (marked.getWritePointer (ch), 0.75f, 100);
    whole.voice (0).renderNextBlock (marked, 0, 100);
    EXPECT_EQ (marked.findMinMax (0, 0, 100), juce::Range<float> (0.75f, 0.75f));
}

TEST (Voice, StopWithoutTailOffFreesAtOnceInAnyStage)
{
    for (const int rendered : {0, 100, 20000})
    {
        EngineRig rig (48000.0, 1);
        rig.synth.noteOn (1, 62, 0.8f);
        rig.render (rendered);
        rig.synth.getVoice (0)->stopNote (1.0f, false);
        EXPECT_FALSE (rig.voice (0).isVoiceActive()) << rendered;
        EXPECT_FALSE (rig.voice (0).getEnvelope().isActive()) << rendered;
        EXPECT_EQ (rig.render (64).getMagnitude (0, 64), 0.0f);
    }
}

TEST (Voice, AttackAndReleaseAreReadAtNoteStartAndStopOnly)
{
    const double sr = 48000.0;
    EngineRig rig (sr, 1);
    setValue (rig.host, "attack", 100.0f);
    setValue (rig.host, "release", 30.0f);
    rig.synth.noteOn (1, 60, 0.8f);
    rig.render (100);
    setValue (rig.host, "attack", 5.0f); // too late for this note
    rig.render (99);
    EXPECT_NEAR (nextEnvelopeValue (rig.voice (0)), 200.0f / 4800.0f, 1.0e-5f);

    setValue (rig.host, "release", 200.0f); // in time for this note's stop
    rig.synth.noteOff (1, 60, 0.0f, true);
    EXPECT_NEAR (samplesUntilFree (rig, 20000), 9600, 2);
}

class VoiceGuards : public testing::TestWithParam<bank::Kernel>
{
protected:
    void TearDown() override { bank::useKernel (bank::fastestKernel()); }
};

// Block lengths from 1 to a few hundred and the sizes hosts use, at every start offset within a
// vector's alignment, into channels with guard bytes: the voice writes only its range, through
// the note's start, its steady middle and its release, stereo and mono.
TEST_P (VoiceGuards, WriteOnlyTheirRangeAtEveryLengthAndStartOffset)
{
    const auto kernel = GetParam();
    TROMVALE_SKIP_UNLESS_AVAILABLE (kernel);
    bank::useKernel (kernel);
    const juce::ScopedNoDenormals noDenormals;

    std::vector<int> lengths;
    for (int n = 1; n <= 300; ++n)
        lengths.push_back (n);
    for (const int n : {441, 480, 512, 1000, 1024, 2048, 4096})
        lengths.push_back (n);

    for (const int numChannels : {2, 1})
    {
        EngineRig rig (44100.0, 1);
        int notes = 0;
        bool heard = false;

        for (const int numSamples : lengths)
        {
            for (int offset = 0; offset < bank::padding; ++offset)
            {
                // A new note now and then, and a release that ends within a block.
                if (!rig.voice (0).isVoiceActive())
                    rig.synth.noteOn (1, 48 + (notes++ * 7) % 48, 0.8f);
                else if ((numSamples + offset) % 97 == 0)
                    rig.synth.noteOff (1, rig.voice (0).getCurrentlyPlayingNote(), 0.5f, true);

                const int start = GuardedFloats::guard;
                std::vector<std::unique_ptr<GuardedFloats>> channels;
                std::vector<float*> pointers;
                for (int ch = 0; ch < numChannels; ++ch)
                {
                    channels.push_back (std::make_unique<GuardedFloats> (numSamples, offset, 0.0f));
                    pointers.push_back (channels.back()->data() - start);
                }

                // The buffer spans the guards, so that only the voice's range keeps it inside.
                juce::AudioBuffer<float> buffer (
                    pointers.data(), numChannels, start + numSamples + GuardedFloats::guard);
                rig.voice (0).renderNextBlock (buffer, start, numSamples);

                for (auto& channel : channels)
                {
                    ASSERT_TRUE (channel->guardsIntact())
                        << numSamples << " samples at offset " << offset << ", " << numChannels << " channels";
                    ASSERT_TRUE (std::all_of (channel->data(),
                                              channel->data() + numSamples,
                                              [] (float x) { return std::isfinite (x) && std::abs (x) < 4.0f; }));
                    heard = heard || std::any_of (channel->data(),
                                                  channel->data() + numSamples,
                                                  [] (float x) { return std::abs (x) > 1.0e-3f; });
                }
            }
        }

        EXPECT_TRUE (heard);
        EXPECT_GT (notes, 1) << "the voice should have ended and started again";
    }
}

INSTANTIATE_TEST_SUITE_P (Kernels,
                          VoiceGuards,
                          tromvale::test::vectorKernels,
                          [] (const testing::TestParamInfo<bank::Kernel>& p)
                          { return std::string (bank::kernelName (p.param)); });
} // namespace
