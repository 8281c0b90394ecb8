#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>

namespace tromvale
{
// Reads the XML document of a saved block (magic number, 32-bit length, UTF-8 text), as
// AudioProcessor::getXmlFromBinary does, but refuses any text that the XML reader could not
// take safely: a document type declaration (its entities expand recursively) or elements nested
// deeper than maxStateNesting (the reader recurses once per level). Returns null for every
// block it does not read.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

inline constexpr int maxStateNesting = 64;

// True when the text holds no document type declaration and no element nested deeper than
// maxDepth; comments, processing instructions, CDATA and quoted attribute values are skipped.
bool isSafeXmlText (const char* text, size_t numBytes, int maxDepth);

// A "value" that is not a number ("nan") would set its parameter to NaN: such a value counts as
// missing, so the parameter takes its default when the state is restored.
void dropNonNumericValues (juce::ValueTree& state);

// After a restore, a parameter whose "PARAM" has no "value" (or that had no "PARAM" at all)
// keeps a value that the tree would not write until the parameter next changes; the next
// save would then lose it. Writes the current value into every such child.
void fillInMissingValues (juce::AudioProcessorValueTreeState& parameters);
} // namespace tromvale
