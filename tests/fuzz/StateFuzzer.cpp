// libFuzzer target: arbitrary bytes handed to setStateInformation, as a host does with a
// project file from anywhere. Afterwards every parameter must be finite and inside its range,
// the next save must write a block that reads back as the same parameter values, and a note on
// those values must render finite samples within [-1, 1].
#include "FuzzTarget.h"
#include "ParameterIds.h"
#include "SavedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using tromvale::fuzz::fail;

// The instance of the whole run, and its fresh state.
struct Instance
{
    static constexpr int blockSize = 128;

    Instance()
    {
        processor->getStateInformation (freshState);
        processor->setPlayConfigDetails (0, 2, 48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor{createPluginFilter()};
    juce::MemoryBlock freshState;
    juce::AudioBuffer<float> block{2, blockSize};
};

std::vector<float> checkedValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            fail ("a parameter without a range");

        const float normalised = ranged->getValue();
        const float value = ranged->convertFrom0to1 (normalised);
        const auto& range = ranged->getNormalisableRange();

        if (!std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            fail ("a normalised value outside [0, 1]");

        if (!std::isfinite (value) || value < range.start || value > range.end)
            fail ("a value outside the parameter's range");

        values.push_back (normalised);
    }

    return values;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t)std::numeric_limits<int>::max())
        return -1;

    auto& fixture = tromvale::fuzz::fixture<Instance>();
    auto& processor = *fixture.processor;
    processor.setStateInformation (fixture.freshState.getData(), (int)fixture.freshState.getSize());
    processor.setStateInformation (data, (int)size);

    // STATE_FUZZER_VERBOSE=1 shows what the reader made of an input, for triage.
    static const bool verbose = std::getenv ("STATE_FUZZER_VERBOSE") != nullptr;

    if (verbose)
        if (const auto input = tromvale::readStateXml (data, (int)size))
            std::fprintf (stderr, "input read as:\n%s\n", input->toString().toRawUTF8());
    const auto restored = checkedValues (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    if (saved.getSize() < 9 || juce::ByteOrder::littleEndianInt (saved.begin()) != 0x21324356 ||
        juce::ByteOrder::littleEndianInt (static_cast<const char*> (saved.getData()) + 4) != saved.getSize() - 9 ||
        saved[saved.getSize() - 1] != 0)
        fail ("the saved block is not framed as magic, length, text, zero");

    const auto xml = tromvale::readStateXml (saved.getData(), (int)saved.getSize());

    if (xml == nullptr || !xml->hasTagName (tromvale::ids::stateType))
        fail ("the saved block does not read back");

    processor.setStateInformation (saved.getData(), (int)saved.getSize());

    const auto again = checkedValues (processor);

    // A note played on the restored settings, through the oscillator kernel chosen on this CPU,
    // after a reset (which silences what the last input played).
    processor.reset();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (int)(size % 36), (juce::uint8)100), (int)(size % 64));
    fixture.block.clear();
    processor.processBlock (fixture.block, midi);

    for (int ch = 0; ch < fixture.block.getNumChannels(); ++ch)
        for (int i = 0; i < Instance::blockSize; ++i)
            if (!std::isfinite (fixture.block.getSample (ch, i)) || std::abs (fixture.block.getSample (ch, i)) > 1.0f)
                fail ("a note on the restored settings did not render finite samples within [-1, 1]");

    for (size_t i = 0; i < again.size(); ++i)
        if (again[i] != restored[i])
        {
            std::fprintf (stderr,
                          "%s: %g, then %g after restoring the saved block:\n%s\n",
                          processor.getParameters()[(int)i]->getName (64).toRawUTF8(),
                          (double)restored[i],
                          (double)again[i],
                          xml->toString().toRawUTF8());
            fail ("restoring the saved block changed a parameter");
        }

    return 0;
}
