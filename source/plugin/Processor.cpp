#include "Processor.h"

#include "MidiInOrder.h"
#include "ParameterIds.h"
#include "SavedState.h"
#include "TrumpetEditor.h"
#include "TrumpetVoice.h"

namespace tromvale
{
namespace
{
constexpr int voiceCount = 12;
constexpr double levelRampSeconds = 0.02;

// The room for one block's MIDI: some 7000 channel messages, far more than hosts send in a block.
constexpr int blockMidiBytes = 65536;

// The sample rates the instrument plays at. Hosts and validators also prepare with 0, negative,
// NaN or absurd rates, which no smoother, envelope or oscillator could take.
constexpr double lowestSampleRate = 1.0;
constexpr double highestSampleRate = 1.0e7;
} // namespace

Tromvale::Tromvale()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, ids::stateType, createParameterLayout())
{
    for (int i = 0; i < voiceCount; ++i)
        synth.addVoice (new TrumpetVoice (parameters));

    synth.addSound (new TrumpetSound());
    synth.setNoteStealingEnabled (true);

    levelParam = parameters.getRawParameterValue (ids::level);
    blockMidi.ensureSize (blockMidiBytes);
}

juce::AudioProcessorValueTreeState::ParameterLayout Tromvale::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& p : parameters::knobs)
    {
        const juce::NormalisableRange<float> range (p.range.start, p.range.end, p.range.interval, p.range.skew);
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{p.id, 1}, p.label, range, p.defaultValue, juce::AudioParameterFloatAttributes()));
    }

    const auto& toggle = parameters::ensemble;
    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID{toggle.id, 1}, toggle.label, toggle.defaultValue, juce::AudioParameterBoolAttributes()));
    return layout;
}

const juce::String Tromvale::getName() const
{
    return JucePlugin_Name;
}

float Tromvale::gainFromLevel() const noexcept
{
    return juce::Decibels::decibelsToGain (levelParam->load (std::memory_order_relaxed));
}

void Tromvale::prepareToPlay (double sampleRate, int /*maximumExpectedSamplesPerBlock*/)
{
    // Prepared at a rate it does not play at (NaN fails both comparisons), the instrument stays
    // silent until it is prepared at one it does.
    playable = sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate;

    if (!playable)
    {
        reset();
        return;
    }

    synth.setCurrentPlaybackSampleRate (sampleRate);
    levelSmoother.reset (sampleRate, levelRampSeconds);
    levelSmoother.setCurrentAndTargetValue (gainFromLevel());
    synth.allNotesOff (0, false);
    keyboardState.reset();
}

void Tromvale::releaseResources() {}

void Tromvale::reset()
{
    synth.allNotesOff (0, false);
    keyboardState.reset();
}

void Tromvale::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) TROMVALE_NONBLOCKING
{
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    buffer.clear();

    if (!playable)
    {
        midiMessages.clear();
        return;
    }

    // System exclusive messages change nothing here, and reading one longer than eight bytes as a
    // message would allocate: they are left out.
    blockMidi.clear();
    MidiInOrder blockEvents (blockMidi);

    for (const auto event : midiMessages)
        if (event.numBytes > 0 && event.numBytes <= 8 && event.data[0] != 0xf0)
            blockEvents.add (event.data, event.numBytes, event.samplePosition);

    keyboardState.processNextMidiBuffer (blockMidi, 0, numSamples, true);
    synth.renderNextBlock (buffer, blockMidi, 0, numSamples);

    // The level is read once per block; the gain glides to it over 20 ms and sits inside the
    // soft clip, so every sample leaves within [-1, 1].
    levelSmoother.setTargetValue (gainFromLevel());

    // No voice wrote into the cleared buffer: tanh(g x 0) is 0, so the soft clip is left out
    // while the gain still moves on by the block's length.
    if (buffer.hasBeenCleared())
    {
        for (int i = 0; i < numSamples && levelSmoother.isSmoothing(); ++i)
            levelSmoother.getNextValue();
    }
    else
    {
        auto* const* channels = buffer.getArrayOfWritePointers();

        for (int i = 0; i < numSamples; ++i)
        {
            const float gain = levelSmoother.getNextValue();

            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][i] = std::tanh (gain * channels[ch][i]);
        }
    }

    midiMessages.clear();
}

double Tromvale::getTailLengthSeconds() const
{
    return parameters::longestReleaseSeconds;
}
bool Tromvale::acceptsMidi() const
{
    return true;
}
bool Tromvale::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* Tromvale::createEditor()
{
    return new TrumpetEditor (*this, parameters, keyboardState);
}
bool Tromvale::hasEditor() const
{
    return true;
}

int Tromvale::getNumPrograms()
{
    return 1;
}
int Tromvale::getCurrentProgram()
{
    return 0;
}
void Tromvale::setCurrentProgram (int /*index*/) {}
const juce::String Tromvale::getProgramName (int /*index*/)
{
    return {};
}
void Tromvale::changeProgramName (int /*index*/, const juce::String& /*newName*/) {}

void Tromvale::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void Tromvale::setStateInformation (const void* data, int sizeInBytes)
{
    const auto state = readRestorableState (data, sizeInBytes, parameters);

    if (!state.isValid())
        return;

    parameters.replaceState (state);
    fillInMissingValues (parameters);
    writeBackParameterValues (parameters);
}

bool Tromvale::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (!layouts.getMainInputChannelSet().isDisabled())
        return false;

    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}
} // namespace tromvale

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tromvale::Tromvale();
}
