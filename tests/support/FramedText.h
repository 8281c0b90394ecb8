#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace tromvale::test
{
// Any text in the framework's framed document, as AudioProcessor::copyXmlToBinary frames an XML
// document: the magic number, the text's length, the text and a zero byte.
inline juce::MemoryBlock framedText (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int)text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace tromvale::test
