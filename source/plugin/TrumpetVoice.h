#pragma once

#include "OscillatorBank.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace tromvale
{
// One playing note: three detuned ensemble players, each an additive oscillator of 24
// harmonics weighted by a fixed resonance around 1500 Hz and rolled off by a brightness that
// follows the envelope and the key velocity.
class TrumpetVoice final : public juce::SynthesiserVoice
{
public:
    explicit TrumpetVoice (juce::AudioProcessorValueTreeState& parameters);

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber,
                    float velocity,
                    juce::SynthesiserSound* sound,
                    int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int controllerNumber, int newControllerValue) override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // The pitch-bend factor of a 14-bit wheel position: +-2 semitones, exactly 1 at 8192.
    static double bendRatioForWheel (int wheelPosition) noexcept;

    // Read-only views for tests and tools.
    double getNoteHz() const noexcept { return noteHz; }
    double getBendRatio() const noexcept { return bendRatio; }
    double getResonance (int player, int harmonic) const noexcept
    {
        return bankNote.resonance[(size_t)player][(size_t)harmonic - 1];
    }
    const juce::ADSR& getEnvelope() const noexcept { return envelope; }

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void applyEnvelopeSettings();
    void updateResonance();

    std::atomic<float>* brightnessParam;
    std::atomic<float>* attackParam;
    std::atomic<float>* releaseParam;
    std::atomic<float>* ensembleParam;

    juce::ADSR envelope;
    Smoother brightnessSmoother;
    Smoother ensembleSmoother;

    oscillator_bank::Phases phases;
    double noteHz = 440.0;
    double bendRatio = 1.0;
    std::int64_t samplesSinceNoteOn = 0;
    float velocity = 0.0f;

    // What the oscillator bank reads per sample and never changes while the note's pitch holds:
    // the players' frequencies before vibrato and scoop, and the resonance weights over h.
    oscillator_bank::Note bankNote;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrumpetVoice)
};
} // namespace tromvale
