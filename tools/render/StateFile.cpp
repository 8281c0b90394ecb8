#include "StateFile.h"

#include "Base64Block.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tromvale::render
{
namespace
{
constexpr juce::uint32 magicXmlNumber = 0x21324356;
constexpr size_t headerSize = 8;

// The VST3 state: see stateFileProblem. JUCE's XML reader, which reads it before the plug-in
// does, recurses once per level of nesting, loops for ever on some processing instructions, and
// puts every attribute and element name in a sorted array, one insertion each; its block decoder
// allocates whatever the count says. A text of exactly this form holds three names and blocks
// no longer than their text.
bool isVst3State (const char* data, size_t size)
{
    if (size < headerSize + 1 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber ||
        juce::ByteOrder::littleEndianInt (data + 4) != size - headerSize - 1 || data[size - 1] != 0)
        return false;

    std::string_view text (data + headerSize, size - headerSize - 1);
    const auto take = [&text] (std::string_view part)
    {
        if (text.substr (0, part.size()) != part)
            return false;

        text.remove_prefix (part.size());
        return true;
    };

    if (!take ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VST3PluginState"))
        return false;

    if (take ("/>"))
        return text.empty();

    if (!take (">"))
        return false;

    for (const std::string_view name : {"IComponent", "IEditController"})
    {
        if (!take ("<" + std::string (name) + ">"))
            continue;

        const auto close = "</" + std::string (name) + ">";
        const auto end = text.find (close);

        if (end == std::string_view::npos || !base64BlockSize (text.data(), end))
            return false;

        text.remove_prefix (end + close.size());
    }

    return text == "</VST3PluginState>";
}

bool isTurtleNameByte (char c)
{
    return !juce::CharacterFunctions::isWhitespace (c) &&
           std::string_view ("<>\"'#[](),;@\\").find (c) == std::string_view::npos;
}

// The LV2 state: see stateFileProblem. The Turtle reader recurses once per level of blank nodes
// and collections, searches the declared prefixes one by one for every prefixed name, and copies
// a prefix's or the base's IRI into every name it expands. The text is scanned as the reader
// tokenises it as far as the reader accepts it (it stops at the first error): comments and
// IRIs end at their line's end, and strings at their quote, or a short one at its line's end.
juce::String turtleProblem (const char* text, size_t size)
{
    int depth = 0, directives = 0;
    size_t directiveBytes = 0;
    bool directiveIriNext = false, afterString = false;

    const auto lineEnd = [text, size] (size_t i)
    {
        while (i < size && text[i] != '\n' && text[i] != '\r')
            ++i;
        return i;
    };

    for (size_t i = 0; i < size;)
    {
        const auto c = text[i];
        const bool closesString = std::exchange (afterString, false);

        if (c == '#')
        {
            i = lineEnd (i);
        }
        else if (c == '<')
        {
            auto end = i + 1;
            while (end < size && text[end] != '>' && text[end] != '\n' && text[end] != '\r')
                ++end;

            if (std::exchange (directiveIriNext, false) && (directiveBytes += end - i - 1) > maxLv2StateDirectiveBytes)
                return "its directives hold more than " + juce::String (maxLv2StateDirectiveBytes) + " bytes of IRIs";

            i = end + 1;
        }
        else if (c == '"' || c == '\'')
        {
            const bool isLong = i + 2 < size && text[i + 1] == c && text[i + 2] == c;
            auto end = i + (isLong ? 3 : 1);

            while (end < size)
            {
                if (text[end] == '\\')
                    end += 2;
                else if (isLong ? (text[end] == c && end + 2 < size && text[end + 1] == c && text[end + 2] == c)
                                : (text[end] == c || text[end] == '\n' || text[end] == '\r'))
                    break;
                else
                    ++end;
            }

            i = end + (isLong ? 3 : 1);
            afterString = true;
        }
        else if (c == '[' || c == '(')
        {
            if (++depth > maxLv2StateDepth)
                return "it nests more than " + juce::String (maxLv2StateDepth) + " levels deep";
            ++i;
        }
        else if (c == ']' || c == ')')
        {
            depth = std::max (0, depth - 1);
            ++i;
        }
        else if (c == '\\') // an escaped character of a local name
        {
            i += 2;
        }
        else if (!isTurtleNameByte (c) && c != '@')
        {
            ++i;
        }
        else
        {
            // A name, or a language tag after a string; "@prefix", "@base" and their SPARQL forms
            // "PREFIX" and "BASE" (in any case) are directives.
            auto end = i + 1;
            while (end < size && isTurtleNameByte (text[end]))
                ++end;

            const std::string_view word (text + i, end - i);
            const auto keyword = juce::String (word.data() + (c == '@' ? 1 : 0), word.size() - (c == '@' ? 1 : 0));

            const bool languageTag = c == '@' && closesString;

            if (!languageTag && (c == '@' || keyword.equalsIgnoreCase ("prefix") || keyword.equalsIgnoreCase ("base")))
            {
                if (++directives > maxLv2StateDirectives)
                    return "it declares more than " + juce::String (maxLv2StateDirectives) + " prefixes and bases";
                directiveIriNext = true;
            }

            i = end;
        }
    }

    return {};
}
} // namespace

juce::String stateFileProblem (const juce::MemoryBlock& state, bool lv2)
{
    const auto* data = static_cast<const char*> (state.getData());

    if (lv2)
    {
        const auto problem = turtleProblem (data, state.getSize());
        return problem.isEmpty() ? juce::String() : "the LV2 state cannot be read safely: " + problem;
    }

    return isVst3State (data, state.getSize()) ? juce::String() : "not a VST3 state as --state-out writes it";
}

bool readStateFile (const juce::File& file, bool lv2, juce::MemoryBlock& state, juce::String& error)
{
    if (!file.existsAsFile())
        error = "no such state file: ";
    else if (file.getSize() > maxStateFileBytes)
        error = "the state file is larger than 1 GiB: ";
    else if (!file.loadFileAsData (state) || state.isEmpty())
        error = "cannot read the state file: ";
    else if (const auto problem = stateFileProblem (state, lv2); problem.isNotEmpty())
        error = problem + ": ";
    else
        return true;

    error += file.getFullPathName();
    return false;
}
} // namespace tromvale::render
