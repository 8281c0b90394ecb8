#include "TrumpetVoice.h"

#include "ParameterIds.h"
#include "PitchWheel.h"
#include "TrumpetSynth.h"

#include <algorithm>
#include <cmath>

namespace tromvale
{
namespace
{

// Envelope shape: the attack and release times come from the parameters.
constexpr float decaySeconds = 0.12f;
constexpr float sustainLevel = 0.82f;

constexpr double brightnessRampSeconds = 0.025;
constexpr double ensembleRampSeconds = 0.04;

// The pitch wheel: the 8192 steps from its centre to either end bend by bendRangeSemitones.
constexpr double bendRangeSemitones = 2.0;
constexpr double wheelStepsPerOctave = pitch_wheel::centre * 12.0 / bendRangeSemitones;

// The oscillator bank (OscillatorBank.h and .cpp) holds the rest of the sound's constants: the
// players, their detuning and start phases, the resonance and the harmonics.

// The envelope through one render call, stepped on a local copy, which stays in registers. Once
// it returns the sustain level twice in a row it is sustaining (attack, decay and release move it
// at every step) and returns that level until the next note-off, which comes between render
// calls.
struct EnvelopeSteps
{
    juce::ADSR envelope;
    bool sustaining = false;
    float lastValue = -1.0f;
    bool ended = false;
};

// Fills values with the envelope's next samples, up to wanted of them, and returns how many: fewer
// where the release ends, the sample at which it ends being the note's last.
int fillEnvelope (EnvelopeSteps& steps, float* values, int wanted) noexcept
{
    int count = 0;

    if (steps.sustaining)
    {
        std::fill (values, values + wanted, sustainLevel);
        count = wanted;
    }

    while (count < wanted && !steps.ended)
    {
        const float value = steps.envelope.getNextSample();
        values[count++] = value;
        steps.ended = !steps.envelope.isActive();
        steps.sustaining = value == sustainLevel && steps.lastValue == sustainLevel;
        steps.lastValue = value;

        if (steps.sustaining)
        {
            std::fill (values + count, values + wanted, sustainLevel);
            count = wanted;
        }
    }

    return count;
}

template <typename Smoother> void fillFrom (Smoother& smoother, float* values, int count) noexcept
{
    if (smoother.isSmoothing())
    {
        for (int i = 0; i < count; ++i)
            values[i] = smoother.getNextValue();
    }
    else
    {
        std::fill (values, values + count, smoother.getTargetValue());
    }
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
    return std::pow (2.0, (double)(wheelPosition - pitch_wheel::centre) / wheelStepsPerOctave);
}

void TrumpetVoice::applyEnvelopeSettings()
{
    envelope.setParameters ({attackParam->load() * 0.001f, decaySeconds, sustainLevel, releaseParam->load() * 0.001f});
}

void TrumpetVoice::updateResonance()
{
    oscillator_bank::tuneNote (bankNote, noteHz, bendRatio);
}

void TrumpetVoice::startNote (int midiNoteNumber,
                              float newVelocity,
                              juce::SynthesiserSound* /*sound*/,
                              int currentPitchWheelPosition)
{
    noteHz = juce::MidiMessage::getMidiNoteInHertz (midiNoteNumber, 440.0);
    velocity = newVelocity;
    bankNote.velocity = newVelocity;
    phases = {};
    envelope.setSampleRate (getSampleRate());
    samplesSinceNoteOn = 0;
    envelope.reset();
    applyEnvelopeSettings();
    envelope.noteOn();

    bendRatio = bendRatioForWheel (currentPitchWheelPosition);
    updateResonance();

    brightnessSmoother.reset (getSampleRate(), brightnessRampSeconds);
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
    envelope.noteOff();
}

void TrumpetVoice::pitchWheelMoved (int newPitchWheelValue)
{
    bendRatio = bendRatioForWheel (newPitchWheelValue);
    updateResonance();
}

void TrumpetVoice::controllerMoved (int /*controllerNumber*/, int /*newControllerValue*/) {}

// The render steps the envelope, the smoothers and the vibrato phase sample by sample (they are
// sequential and cheap), in stretches of up to 64 samples; the oscillator bank then renders each
// stretch with the per-sample values, its phases carried from stretch to stretch.
void TrumpetVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    namespace bank = oscillator_bank;

    if (!isVoiceActive())
        return;

    brightnessSmoother.setTargetValue (brightnessParam->load());
    ensembleSmoother.setTargetValue (ensembleParam->load());

    if (numSamples <= 0)
        return;

    const bank::Rate rate (getSampleRate());
    const bool mono = outputBuffer.getNumChannels() == 1;
    float* const left = outputBuffer.getWritePointer (0, startSample);
    float* const right = mono ? nullptr : outputBuffer.getWritePointer (1, startSample);

    alignas (64) float envelopeValues[bank::maxSamples];
    alignas (64) float bright[bank::maxSamples];
    alignas (64) float ens[bank::maxSamples];

    EnvelopeSteps steps{envelope};

    for (int done = 0; done < numSamples;)
    {
        const int count = fillEnvelope (steps, envelopeValues, std::min (bank::maxSamples, numSamples - done));

        // The smoothers are independent of the envelope and of each other; a smoother that is
        // not ramping returns its target.
        fillFrom (brightnessSmoother, bright, count);
        fillFrom (ensembleSmoother, ens, count);

        for (int i = count; i < bank::paddedLength (count); ++i)
        {
            envelopeValues[i] = envelopeValues[count - 1];
            bright[i] = bright[count - 1];
            ens[i] = ens[count - 1];
        }

        const bank::Stretch stretch{
            envelopeValues, bright, ens, samplesSinceNoteOn, count, left + done, mono ? nullptr : right + done};
        bank::render (bankNote, rate, stretch, phases);
        samplesSinceNoteOn += count;
        done += count;

        if (steps.ended)
            break;
    }

    envelope = steps.envelope;

    if (!envelope.isActive())
        clearCurrentNote();
}
} // namespace tromvale
