/*
 * Renders one note by adding up harmonics for several detuned players, with no stored waveform.
 * startNote resets the phases, envelope and smoothers, and renderNextBlock then computes pitch,
 * brightness and harmonics afresh for each sample and adds the result to the buffer, so that
 * voices mix. The resonance table depends only on note, bend and detuning, so startNote and
 * pitchWheelMoved rebuild it and the render loop just reads it. A released voice stays active
 * until the render loop sees its envelope end.
 */
#include "TrumpetVoice.h"

#include "ParameterIds.h"
#include "TrumpetSynth.h"

#include <cmath>

namespace tromvale
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Envelope shape: the attack and release times come from the parameters.
constexpr float decaySeconds = 0.12f;
constexpr float sustainLevel = 0.82f;

constexpr double brightnessRampSeconds = 0.025;
constexpr double ensembleRampSeconds = 0.04;

// In turns, not radians: 0.23 is 23 percent of a cycle. Different starts keep the players from
// beginning in step.
constexpr std::array<double, TrumpetVoice::numPlayers> startPhases{0.0, 0.23, 0.57};
// Each left and right pair has squares that add up to about 1 (0.9025 + 0.0961 for the second
// player), so the players keep equal power wherever they sit.
constexpr std::array<float, TrumpetVoice::numPlayers> panLeft{0.7071f, 0.95f, 0.31f};
constexpr std::array<float, TrumpetVoice::numPlayers> panRight{0.7071f, 0.31f, 0.95f};
constexpr double vibratoOffsetPerPlayer = 2.1; // radians

// Resonance bump in hertz.
constexpr double resonanceCentre = 1500.0;
constexpr double resonanceWidth = 1100.0;
constexpr double resonanceGain = 1.5;

constexpr double vibratoIncrementTimesRate = 32.67256359733385; // 2 pi x 5.2 Hz
// A fraction of the frequency: at 440 Hz the full swing is 0.88 Hz either way.
constexpr double vibratoDepth = 0.002;
constexpr double vibratoFadeInSeconds = 0.3;
// A note starts 0.4 percent flat, 438.24 Hz for 440, and closes the gap exponentially.
constexpr double scoopDepth = 0.004;
constexpr double scoopSeconds = 0.025;

// Roll-off: D = (0.5 velocity + 0.5) (4800 b + 1800) env + 900 Hz.
constexpr double rollOffBrightnessHz = 4800.0;
constexpr double rollOffBaseHz = 1800.0;
constexpr double rollOffFloorHz = 900.0;

// Harmonics fade out linearly between 0.40 and 0.48 of the sample rate.
constexpr double taperTopFraction = 0.48;
// At 48 kHz harmonics are whole up to 19200 Hz and silent from 23040 Hz, below the 24000 Hz limit
// where they would alias.
constexpr double taperWidthFraction = 0.08;

constexpr float sidePlayerGain = 0.55f;
constexpr float outputGain = 0.28f;
constexpr float ensembleNormalisation = 0.65f;
constexpr float monoFoldDown = 0.7071f;

constexpr double clamp01 (double x) noexcept
{
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}
} // namespace

TrumpetVoice::TrumpetVoice (juce::AudioProcessorValueTreeState& parameters)
    : brightnessParam (parameters.getRawParameterValue (ids::brightness)),
      attackParam (parameters.getRawParameterValue (ids::attack)),
      releaseParam (parameters.getRawParameterValue (ids::release)),
      ensembleParam (parameters.getRawParameterValue (ids::ensemble))
{
    jassert (brightnessParam != nullptr && attackParam != nullptr && releaseParam != nullptr &&
             ensembleParam != nullptr);
}

bool TrumpetVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<TrumpetSound*> (sound) != nullptr;
}

double TrumpetVoice::bendRatioForWheel (int wheelPosition) noexcept
{
    // 8192 is the wheel's centre and gives 1. As 49152 is 6 x 8192, the wheel fully down gives
    // 2^(-1/6), two semitones lower.
    return std::pow (2.0, (double)(wheelPosition - 8192) / 49152.0);
}

void TrumpetVoice::applyEnvelopeSettings()
{
    // The parameters are in milliseconds, the envelope takes seconds. This runs at note start and
    // at release, so a knob moved while a note is held waits for the next of these.
    envelope.setParameters ({attackParam->load() * 0.001f, decaySeconds, sustainLevel, releaseParam->load() * 0.001f});
}

void TrumpetVoice::updateResonance()
{
    for (size_t j = 0; j < numPlayers; ++j)
    {
        for (size_t h = 1; h <= numHarmonics; ++h)
        {
            // Vibrato and scoop are left out, so the table holds for the whole note until the
            // wheel moves. A harmonic at 1500 Hz gets 2.5, one at 2600 Hz (x = 1) about 1.55.
            const double f = bendRatio * noteHz * detuneFactors[j] * (double)h;
            const double x = (f - resonanceCentre) / resonanceWidth;
            resonance[j][h - 1] = 1.0 + resonanceGain * std::exp (-(x * x));
        }
    }
}

void TrumpetVoice::startNote (int midiNoteNumber,
                              float newVelocity,
                              juce::SynthesiserSound* /*sound*/,
                              int currentPitchWheelPosition)
{
    noteHz = juce::MidiMessage::getMidiNoteInHertz (midiNoteNumber, 440.0);
    velocity = newVelocity;
    playerPhase = startPhases;
    // The envelope derives its steps from the sample rate when its parameters are set, so the rate
    // must go in first.
    envelope.setSampleRate (getSampleRate());
    vibratoPhase = 0.0;
    samplesSinceNoteOn = 0;
    envelope.reset();
    applyEnvelopeSettings();
    envelope.noteOn();

    bendRatio = bendRatioForWheel (currentPitchWheelPosition);
    updateResonance();

    brightnessSmoother.reset (getSampleRate(), brightnessRampSeconds);
    // Starts at the knob's present value, so a reused voice does not glide from its previous
    // note's setting.
    brightnessSmoother.setCurrentAndTargetValue (brightnessParam->load());
    ensembleSmoother.reset (getSampleRate(), ensembleRampSeconds);
    ensembleSmoother.setCurrentAndTargetValue (ensembleParam->load());
}

void TrumpetVoice::stopNote (float /*velocity*/, bool allowTailOff)
{
    if (!allowTailOff)
    {
        envelope.reset();
        clearCurrentNote();
        return;
    }

    // The release time is the one set now; a second stop restarts the fall from where it is.
    applyEnvelopeSettings();
    // The note is not cleared here, or its tail would be cut off.
    envelope.noteOff();
}

void TrumpetVoice::pitchWheelMoved (int newPitchWheelValue)
{
    bendRatio = bendRatioForWheel (newPitchWheelValue);
    updateResonance();
}

void TrumpetVoice::controllerMoved (int /*controllerNumber*/, int /*newControllerValue*/) {}

void TrumpetVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (!isVoiceActive())
        return;

    brightnessSmoother.setTargetValue (brightnessParam->load());
    ensembleSmoother.setTargetValue (ensembleParam->load());

    if (numSamples <= 0)
        return;

    const double sr = getSampleRate();
    const double vibratoIncrement = vibratoIncrementTimesRate / sr;
    const double scoopTime = scoopSeconds * sr;
    const double fadeInTime = vibratoFadeInSeconds * sr;
    const double taperTop = taperTopFraction * sr;
    const double taperWidth = taperWidthFraction * sr;

    const bool mono = outputBuffer.getNumChannels() == 1;
    float* const left = outputBuffer.getWritePointer (0);
    float* const right = mono ? nullptr : outputBuffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const float env = envelope.getNextSample();
        const float b = brightnessSmoother.getNextValue();
        const float e = ensembleSmoother.getNextValue();

        const auto n = (double)samplesSinceNoteOn;
        const double scoop = std::exp (-n / scoopTime);
        const double depth = vibratoDepth * clamp01 (n / fadeInTime);
        // The envelope drives the tone as well as the loudness, so a note darkens as it fades.
        // With b = 0.6, env = 0.82 and velocity 1 the roll-off is 4680 x 0.82 + 900 = 4737.6 Hz;
        // the 900 Hz floor keeps the divisor above zero when env is 0.
        const double k = (rollOffBrightnessHz * (double)b + rollOffBaseHz) * (double)env;
        const double rollOffHz = (0.5 * (double)velocity + 0.5) * k + rollOffFloorHz;

        float sumLeft = 0.0f;
        float sumRight = 0.0f;

        for (size_t j = 0; j < numPlayers; ++j)
        {
            const double f =
                bendRatio * noteHz * detuneFactors[j] *
                (1.0 + depth * std::sin (vibratoPhase + vibratoOffsetPerPlayer * (double)j) - scoopDepth * scoop);
            // Harmonic h is weighted by v to the power h, built up by one multiplication per
            // harmonic. For f = 440 Hz and a roll-off of 4737.6 Hz, v is about 0.911 and the tenth
            // harmonic gets about 0.395.
            const double v = std::exp (-f / rollOffHz);

            const double theta = twoPi * playerPhase[j];
            const double s1 = std::sin (theta);
            const double c1 = std::cos (theta);

            double sinH = s1;
            double cosH = c1;
            double vPower = v;
            float sum = 0.0f;

            for (int h = 1; h <= numHarmonics; ++h)
            {
                const double taper = clamp01 ((taperTop - (double)h * f) / taperWidth);
                const double term = vPower * resonance[j][(size_t)h - 1] * taper / (double)h * sinH;
                sum += (float)term;

                // The angle-sum formulas step from harmonic h to h + 1, so each player needs one
                // sin and one cos per sample. The new sine waits in nextSin because the cosine
                // line still needs the old one.
                const double nextSin = sinH * c1 + cosH * s1;
                cosH = cosH * c1 - sinH * s1;
                sinH = nextSin;
                vPower *= v;
            }

            const double x = playerPhase[j] + f / sr;
            // Keeps the phase in turns within one cycle, so precision does not fade on long notes.
            playerPhase[j] = x - std::floor (x);

            // The side players fade with the ensemble control; at 0 they are silent but their
            // phases still advance.
            const float gain = j == 0 ? 1.0f : sidePlayerGain * e;
            const float y = gain * sum;
            sumLeft += y * panLeft[j];
            sumRight += y * panRight[j];
        }

        const float g = env * outputGain * velocity / (1.0f + ensembleNormalisation * e);

        if (mono)
        {
            // The centre player comes out at unity: (0.7071 + 0.7071) x 0.7071 is about 1.
            left[startSample + i] += (sumLeft + sumRight) * monoFoldDown * g;
        }
        else
        {
            left[startSample + i] += g * sumLeft;
            right[startSample + i] += g * sumRight;
        }

        vibratoPhase += vibratoIncrement;
        if (vibratoPhase >= twoPi)
            vibratoPhase -= twoPi;

        ++samplesSinceNoteOn;

        // Tested after the sample is mixed, so the last one is kept; the rest of the block is left
        // as it was.
        if (!envelope.isActive())
        {
            clearCurrentNote();
            return;
        }
    }
}
} // namespace tromvale
