#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace tromvale::settings
{
// The standalone application keeps its settings in one file, which the framework's
// PropertiesFile reads at every start and writes back: a PROPERTIES element holding one VALUE
// element per setting, with the setting's name and either its text (a "val" attribute) or an
// XML element of its own (the audio and MIDI set-up). The framework's reader trusts that file:
// deep nesting overflows the stack of its recursive parser, a large file with many values takes
// it seconds to read, and the plug-in state's text form ("filterState") is decoded with a size
// field that can end the program. This reader is run on the file first; the framework only ever
// reads a file that it has found undamaged.

// The settings of JUCE's standalone holder that are read as more than text: the plug-in's state,
// in the framework's text form of a block, and the audio and MIDI set-up, an element of its own.
inline constexpr const char* pluginStateKey = "filterState";
inline constexpr const char* audioSetupKey = "audioSetup";

// A settings file JUCE writes holds a few hundred bytes to a few kilobytes; the plug-in's state
// is the largest value.
inline constexpr juce::int64 maxFileBytes = 1 << 20;

// The XML reader recurses once per level of nesting: a bound on the element starts (in the file,
// and in every value that is read as XML again) bounds its depth, well within a 1 MiB stack.
// The audio set-up holds one element, and one more per MIDI input.
inline constexpr int maxElements = 512;

// The settings JUCE writes hold a character reference ("&amp;", "&quot;") only where a name or a
// path holds such a character.
inline constexpr int maxReferences = 4096;

// The framework reads the start of the file (its first 8 KiB) on its own first, to find the
// root element's tag: the root starts well before that end.
inline constexpr int maxRootStart = 4096;

// The settings the file holds, in the order it holds them, and what could not be read.
struct Reading
{
    std::vector<std::pair<juce::String, juce::String>> values;
    juce::StringArray problems;

    bool damaged() const { return !problems.isEmpty(); }
};

// Reads the bytes of a settings file. Every value that is undamaged is kept; a value that is not
// (or a file that cannot be read at all) is named in problems. The values kept are safe for the
// framework to read, write back and parse again: each value is bounded XML text, the plug-in's
// state is in exactly the form its encoder writes and holds a block the plug-in reads, and the
// audio set-up is a DEVICESETUP element whose numbers are in range.
Reading read (const void* data, size_t numBytes);

// The settings file holding the reading's values, as the framework writes it.
juce::String write (const Reading& reading);

// What the application does with its settings file before the framework opens it: reads it;
// a damaged file is moved to "<name>.damaged" beside it (replacing an older one), and a file
// holding the undamaged values alone is written in its place. The reading is returned (its problems
// say what was damaged). A missing file is no damage.
Reading repair (const juce::File& file);

// The file a damaged settings file is kept as.
juce::File damagedCopyOf (const juce::File& file);
} // namespace tromvale::settings
