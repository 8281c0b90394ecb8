#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>

namespace tromvale
{
// Reads the XML document of a saved block (magic number, 32-bit length, UTF-8 text), as
// AudioProcessor::getXmlFromBinary does, but refuses any text that the XML reader could not
// take safely: a document type declaration (its entities expand recursively), more than
// maxStateElements elements (the reader recurses once per level of nesting, and a count of
// element starts is the one bound that no arrangement of quotes, comments or broken tags can
// hide from it) or more attributes than isSafeXmlText allows (counted by their '=' in the same
// way). Returns null for every block it does not read.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

// Parses the UTF-8 text of numBytes bytes (up to its first zero byte) as readStateXml parses a
// block's text: null unless the text is well-formed UTF-8 and isSafeXmlText with maxElements.
std::unique_ptr<juce::XmlElement> parseSafeXml (const char* text, size_t numBytes, int maxElements);

// A saved state holds seven; 128 levels of the reader fit easily in a 64 KiB stack.
inline constexpr int maxStateElements = 128;

// A saved state holds twelve attributes; the reader's cost grows with the square of the
// distinct attribute names, so that a text may hold at most this many '=' per element allowed.
inline constexpr int maxAttributesPerElement = 8;

// True when the text holds no declaration other than comments and CDATA, no processing
// instruction after the XML declaration, no '&' followed by '<', at most maxElements places
// where an element (or the XML declaration, or a comment) starts, and at most
// maxElements * maxAttributesPerElement '=' characters.
bool isSafeXmlText (const juce::String& text, int maxElements);

// The state to restore from a saved block: the block's document, if it is readable and its root
// tag names this tree's type (letter case aside), made into a tree and mended with the steps
// below. An invalid tree means the block is ignored and every parameter keeps its value.
juce::ValueTree readRestorableState (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& parameters);

// A restored state that names no child for a parameter would reset that parameter to its
// default (the tree binds it to a new, empty child). Adds a "PARAM" holding the current value
// instead, so that the parameter keeps its value.
void addMissingParameters (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);

// True when a save of this state writes a block that readStateXml reads: a restore that
// completes a state near the element or attribute limit with the missing "PARAM"s (or values)
// could otherwise save a block that no later restore accepts.
bool readsBackWhenSaved (const juce::ValueTree& state);

// The XML reader keeps every copy of an attribute that a tag repeats, and so does the tree made
// from it; the tree then reads the first copy but writes the last one when saved, so a save and
// a restore would change the parameter. Keeps the first copy only, the one the parameter takes.
void dropRepeatedProperties (juce::ValueTree& tree);

// A parameter takes its value from the first child with its id, whatever the child's type, and a
// save writes that child back as it came: the parameter would then be saved in an element other
// than "PARAM". A child of another type names no parameter: its id is dropped (it is carried
// along as an unknown element), and the parameter is left to the "PARAM"s.
void dropParameterIdsOfOtherElements (juce::ValueTree& state);

// JUCE reads a number's exponent into an int, which overflows (undefined behaviour) past nine
// significant digits. No double needs more than eight, so a "value" whose exponent has more
// keeps its sign and has the digits 99999999 in their place: it reads as the same infinity or
// zero that the exact number rounds to. Every other text, and so every value JUCE reads as it
// should, stays as it is.
void boundExponents (juce::ValueTree& state);

// A "value" that is not a number ("nan") would set its parameter to NaN: such a value counts as
// missing, so the parameter takes its default when the state is restored.
void dropNonNumericValues (juce::ValueTree& state);

// After a restore, a parameter whose "PARAM" has no "value" (or that had no "PARAM" at all)
// keeps a value that the tree would not write until the parameter next changes; the next
// save would then lose it. Writes the current value into every such child.
void fillInMissingValues (juce::AudioProcessorValueTreeState& parameters);

// After a restore, a parameter's "PARAM" can hold a value other than the one the parameter
// took (one beyond its range, between its steps, or text that reads as another number), and a
// later "PARAM" with the same id is carried along unread; the next save would write them all.
// Writes the value each parameter has into its "PARAM" and drops the later ones with its id,
// so that a save holds every parameter once, at its value. A state this plug-in wrote is left
// as it is: its values are the parameters' values.
void writeBackParameterValues (juce::AudioProcessorValueTreeState& parameters);
} // namespace tromvale
