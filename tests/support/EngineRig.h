#pragma once

// A voice pool built the way the processor builds it, on a parameter tree of its own, so that
// tests can drive voices and the pool directly and look inside them.

#include "ParameterIds.h"
#include "Processor.h"
#include "TrumpetSynth.h"
#include "TrumpetVoice.h"
#include "support/ProcessorHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tromvale::test
{
// The smallest processor that can own the instrument's parameter tree (set its values with
// setValue, ProcessorHelpers.h).
class ParameterHost final : public juce::AudioProcessor
{
public:
    ParameterHost() : parameters (*this, nullptr, ids::stateType, Tromvale::createParameterLayout()) {}

    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

struct EngineRig
{
    explicit EngineRig (double sampleRate, int numVoices = 12)
    {
        for (int i = 0; i < numVoices; ++i)
            synth.addVoice (new TrumpetVoice (host.parameters));
        synth.addSound (new TrumpetSound());
        synth.setNoteStealingEnabled (true);
        synth.setCurrentPlaybackSampleRate (sampleRate);
    }

    TrumpetVoice& voice (int index) { return dynamic_cast<TrumpetVoice&> (*synth.getVoice (index)); }

    int activeVoices()
    {
        int n = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            n += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return n;
    }

    // The voice playing the note on the channel, or null.
    TrumpetVoice* findVoice (int channel, int note)
    {
        for (int i = 0; i < synth.getNumVoices(); ++i)
            if (synth.getVoice (i)->getCurrentlyPlayingNote() == note && synth.getVoice (i)->isPlayingChannel (channel))
                return &voice (i);
        return nullptr;
    }

    // Renders the pool over a cleared buffer with the given MIDI.
    juce::AudioBuffer<float> render (int numSamples, const juce::MidiBuffer& midi = {}, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, numSamples);
        return buffer;
    }

    ParameterHost host;
    TrumpetSynth synth;
};

// The envelope value the voice will use for its next sample.
inline float nextEnvelopeValue (const TrumpetVoice& voice)
{
    auto copy = voice.getEnvelope();
    return copy.getNextSample();
}
} // namespace tromvale::test
