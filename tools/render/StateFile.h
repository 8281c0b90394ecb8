#pragma once

#include <juce_core/juce_core.h>

namespace tromvale::render
{
// The largest state file the renderer reads: a plug-in is handed its state in one block of at
// most 2 GiB, and the hosting's reading of it takes several times its size in memory.
inline constexpr juce::int64 maxStateFileBytes = juce::int64 (1) << 30;

// The deepest nesting of blank nodes and collections in an LV2 state, and the most prefix and
// base directives it may declare, with at most this many bytes of IRIs between them.
inline constexpr int maxLv2StateDepth = 64;
inline constexpr int maxLv2StateDirectives = 32;
inline constexpr size_t maxLv2StateDirectiveBytes = 1024;

// Why the state file's bytes cannot be handed to a plug-in of the format given, or empty when
// they can. The framework's hosting parses a state before the plug-in sees it, with readers that
// recurse once per level of nesting, allocate whatever a count says or grow with the square of
// the distinct names or prefixes; the renderer hands it only a state of the form --state-out
// writes, which those readers take in time proportional to its size:
// - VST3: exactly the framework's framed document (the magic number, the text's length, the text
//   and a zero byte), the text being the XML declaration and a VST3PluginState element that
//   holds only an IComponent and an IEditController element, in that order and each optional,
//   with a block in the framework's text form (tromvale::base64BlockSize);
// - LV2: Turtle nested at most maxLv2StateDepth deep, with at most maxLv2StateDirectives
//   directives and maxLv2StateDirectiveBytes bytes of IRIs in them.
juce::String stateFileProblem (const juce::MemoryBlock& state, bool lv2);

// Reads the state file for a plug-in of the format given into state. On failure (no such file,
// one larger than maxStateFileBytes, empty or unreadable, or one with a stateFileProblem) returns
// false and sets error to one line that says why.
bool readStateFile (const juce::File& file, bool lv2, juce::MemoryBlock& state, juce::String& error);
} // namespace tromvale::render
