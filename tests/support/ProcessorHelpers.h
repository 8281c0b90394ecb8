#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <stdexcept>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// Small helpers for tests that drive the instrument through its AudioProcessor interface, the
// way the framework's plug-in glue does.
namespace tromvale::test
{
inline std::unique_ptr<juce::AudioProcessor> createInstrument()
{
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}

inline juce::RangedAudioParameter& parameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID == id)
            return *ranged;

    throw std::runtime_error ("no parameter " + id.toStdString());
}

// The parameter's value in its own units (ms, dB, 0..1, 0/1), exactly as stored.
inline float valueOf (juce::AudioProcessor& processor, const juce::String& id)
{
    auto& p = parameter (processor, id);

    if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (&p))
        return f->get();

    if (auto* b = dynamic_cast<juce::AudioParameterBool*> (&p))
        return b->get() ? 1.0f : 0.0f;

    return p.convertFrom0to1 (p.getValue());
}

inline void setValue (juce::AudioProcessor& processor, const juce::String& id, float value)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

inline juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restoreState (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int)block.getSize());
}

// A saved block around the given XML text: magic number, length, text, zero byte.
inline juce::MemoryBlock blockAround (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int)xmlText.getNumBytesAsUTF8());
    out << xmlText;
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace tromvale::test
