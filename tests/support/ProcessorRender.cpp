/*
 * Builds a processor through createPluginFilter, sets its parameters and plays a list of timed
 * events through it block by block, collecting one vector of samples per channel.
 * renderWithProcessor gets its processor from makePreparedProcessor, sorts the events, then walks
 * them once alongside the blocks: control events become parameter changes and the others become
 * MIDI through toMidi. useHeldValues is a separate step that edits settings and events in place,
 * so it has to run before they are rendered. No state is kept between calls.
 */
#include "support/ProcessorRender.h"

#include "ParameterIds.h"
#include "support/ProcessorHelpers.h"

#include <algorithm>

namespace tromvale::test
{
namespace
{
const char* idOf (reference::Control control)
{
    switch (control)
    {
    case reference::Control::brightness:
        return ids::brightness;
    case reference::Control::attack:
        return ids::attack;
    case reference::Control::release:
        return ids::release;
    case reference::Control::level:
        return ids::level;
    case reference::Control::ensemble:
        return ids::ensemble;
    }
    return "";
}

void setAll (juce::AudioProcessor& processor, const reference::Controls& c)
{
    setValue (processor, idOf (reference::Control::brightness), c.brightness);
    setValue (processor, idOf (reference::Control::attack), c.attackMs);
    setValue (processor, idOf (reference::Control::release), c.releaseMs);
    setValue (processor, idOf (reference::Control::level), c.levelDb);
    setValue (processor, idOf (reference::Control::ensemble), c.ensemble);
}
} // namespace

float heldValue (reference::Control control, float value)
{
    // Nothing is set on this processor: it only lends the parameter's range for the round trip to
    // 0..1 and back, which clamps and snaps the value.
    const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto& p = parameter (*processor, idOf (control));
    return p.convertFrom0to1 (p.convertTo0to1 (value));
}

void useHeldValues (reference::RenderSettings& settings, std::vector<reference::Event>& events)
{
    auto& c = settings.controls;
    c.brightness = heldValue (reference::Control::brightness, c.brightness);
    c.attackMs = heldValue (reference::Control::attack, c.attackMs);
    c.releaseMs = heldValue (reference::Control::release, c.releaseMs);
    c.levelDb = heldValue (reference::Control::level, c.levelDb);
    c.ensemble = heldValue (reference::Control::ensemble, c.ensemble);

    for (auto& e : events)
        if (e.kind == reference::Event::Kind::control)
            e.controlValue = heldValue (e.control, e.controlValue);
}

std::unique_ptr<juce::AudioProcessor> makePreparedProcessor (const reference::RenderSettings& settings)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());

    // The bus layout has to change before prepareToPlay, which prepares for the layout in force.
    if (settings.numChannels == 1)
    {
        auto layout = processor->getBusesLayout();
        layout.getChannelSet (false, 0) = juce::AudioChannelSet::mono();
        processor->setBusesLayout (layout);
    }

    setAll (*processor, settings.controls);
    // prepareToPlay does not store the rate and block size itself; this call does, for
    // getSampleRate and getBlockSize.
    processor->setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    processor->prepareToPlay (settings.sampleRate, settings.blockSize);
    return processor;
}

juce::MidiMessage toMidi (const reference::Event& event)
{
    using Kind = reference::Event::Kind;
    switch (event.kind)
    {
    case Kind::noteOn:
        // The cast picks the overload that takes a velocity byte of 0 to 127, not the one that
        // takes a float of 0 to 1.
        return juce::MidiMessage::noteOn (event.channel, event.number, (juce::uint8)event.value);
    case Kind::noteOff:
        return juce::MidiMessage::noteOff (event.channel, event.number);
    case Kind::pitchWheel:
        return juce::MidiMessage::pitchWheel (event.channel, event.number);
    case Kind::controller:
        return juce::MidiMessage::controllerEvent (event.channel, event.number, event.value);
    case Kind::control:
        break;
    }
    // Control events have no MIDI form, and renderWithProcessor keeps them away from here.
    jassertfalse;
    return {};
}

std::vector<std::vector<float>> renderWithProcessor (const reference::RenderSettings& settings,
                                                     const std::vector<reference::Event>& events)
{
    auto processor = makePreparedProcessor (settings);

    std::vector<const reference::Event*> sorted;
    for (const auto& e : events)
        sorted.push_back (&e);
    // The sort is stable, so events at the same sample keep their list order.
    std::stable_sort (sorted.begin(), sorted.end(), [] (auto* a, auto* b) { return a->time < b->time; });

    std::vector<std::vector<float>> out ((size_t)settings.numChannels,
                                         std::vector<float> ((size_t)settings.numSamples));
    juce::AudioBuffer<float> buffer (settings.numChannels, settings.blockSize);
    juce::MidiBuffer midi;
    size_t next = 0;

    for (std::int64_t blockStart = 0; blockStart < settings.numSamples; blockStart += settings.blockSize)
    {
        // The last block may be short: 1000 samples in blocks of 256 end with one of 232.
        const int n = (int)std::min<std::int64_t> (settings.blockSize, settings.numSamples - blockStart);
        midi.clear();

        while (next < sorted.size() && sorted[next]->time < blockStart + n)
        {
            const auto& e = *sorted[next++];
            // A parameter change takes effect from the start of its block, whatever its offset,
            // while MIDI keeps its position: time 300 with blocks of 256 lands at offset 44 of the
            // second block. The max moves events with a negative time to sample 0.
            if (e.kind == reference::Event::Kind::control)
                setValue (*processor, idOf (e.control), e.controlValue);
            else
                midi.addEvent (toMidi (e), (int)std::max<std::int64_t> (0, e.time - blockStart));
        }

        // Shrinks the buffer for a short last block without reallocating or clearing it.
        buffer.setSize (settings.numChannels, n, false, false, true);
        processor->processBlock (buffer, midi);

        for (int ch = 0; ch < settings.numChannels; ++ch)
            std::copy (
                buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, out[(size_t)ch].begin() + blockStart);
    }
    return out;
}
} // namespace tromvale::test
