#pragma once

#include "TrumpetSynth.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

namespace tromvale
{
// The host-facing audio processor: owns the parameter tree, the voice pool, the on-screen
// keyboard's note state and the output level stage. The class keeps the name Tromvale: the
// instrument's design names it so, and its parameter tree's type, the root tag of every saved
// state, is the same name.
class Tromvale final : public juce::AudioProcessor
{
public:
    Tromvale();
    ~Tromvale() override = default;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    // The audio thread's entry point: it allocates nothing, waits for nothing and takes no lock but
    // the voice pool's and the keyboard state's (docs/realtime.md).
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) TROMVALE_NONBLOCKING override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

private:
    float gainFromLevel() const noexcept;

    juce::AudioProcessorValueTreeState parameters;
    TrumpetSynth synth;
    juce::MidiKeyboardState keyboardState;
    // The block's MIDI, the host's and the on-screen keyboard's, merged in storage reserved
    // before the first block (the host's buffer is the host's, and may have no room to spare).
    juce::MidiBuffer blockMidi;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> levelSmoother;
    std::atomic<float>* levelParam = nullptr;
    bool playable = false; // prepared at a sample rate it plays at

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tromvale)
};
} // namespace tromvale
