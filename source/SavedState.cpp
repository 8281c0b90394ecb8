/*
 * Checks a saved block before JUCE's XML parser sees it, and repairs "value" properties around a
 * restore. readStateXml tests the header, has isSafeXmlText scan the text without building
 * anything, and only then decodes and parses a copy. The other two functions edit a value tree in
 * place: dropNonNumericValues works on the incoming state, fillInMissingValues on the live one
 * after the parameters have settled.
 */
#include "SavedState.h"

#include "ParameterIds.h"

#include <cmath>
#include <cstring>

namespace tromvale
{
namespace
{
// Read as little-endian, so a block starts with the bytes 56 43 32 21 in hexadecimal.
constexpr juce::uint32 magicXmlNumber = 0x21324356;
constexpr int headerSize = 8;

bool startsWith (const char* text, size_t numBytes, size_t pos, const char* prefix)
{
    // The length test comes first, so a prefix that would run beyond the text is a mismatch and
    // memcmp stays inside the buffer.
    const auto length = std::strlen (prefix);
    return pos + length <= numBytes && std::memcmp (text + pos, prefix, length) == 0;
}

// Position just after the next occurrence of terminator, or numBytes if there is none.
size_t skipPast (const char* text, size_t numBytes, size_t pos, const char* terminator)
{
    const auto length = std::strlen (terminator);

    for (; pos + length <= numBytes; ++pos)
        if (std::memcmp (text + pos, terminator, length) == 0)
            return pos + length;

    return numBytes;
}
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
} // namespace

bool isSafeXmlText (const char* text, size_t numBytes, int maxDepth)
{
    // Open elements at this point. With maxDepth 2, "<a><b/><c>" passes, as <b/> leaves the depth
    // alone, while the third tag of "<a><b><c>" is refused.
    int depth = 0;

    for (size_t pos = 0; pos < numBytes;)
    {
        if (text[pos] != '<')
        {
            ++pos;
            continue;
        }

        // Comments and CDATA also begin with "<!", so both must be recognised before the test that
        // refuses declarations.
        if (startsWith (text, numBytes, pos, "<!--"))
        {
            // The search starts behind the opening four characters, so the dashes of "<!-->" do
            // not close it.
            pos = skipPast (text, numBytes, pos + 4, "-->");
            continue;
        }

        if (startsWith (text, numBytes, pos, "<![CDATA["))
        {
            pos = skipPast (text, numBytes, pos + 9, "]]>");
            continue;
        }

        if (startsWith (text, numBytes, pos, "<?"))
        {
            pos = skipPast (text, numBytes, pos + 2, "?>");
            continue;
        }

        // "<!DOCTYPE" and every other declaration: a saved state never holds one.
        if (startsWith (text, numBytes, pos, "<!"))
            return false;

        const bool closing = startsWith (text, numBytes, pos, "</");
        char quote = 0;
        size_t end = pos + 1;

        // A '>' inside quotes does not end the tag: <a b="x>y"> runs to the second one.
        for (; end < numBytes; ++end)
        {
            const char c = text[end];

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }
        }

        const bool selfClosing = !closing && end < numBytes && text[end - 1] == '/';

        if (closing)
            --depth;
        else if (!selfClosing && ++depth > maxDepth)
            return false;

        // An unfinished tag leaves end at numBytes, so this ends the scan.
        pos = end + 1;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magicXmlNumber)
        return {};

    const auto declaredLength = (int)juce::ByteOrder::littleEndianInt (bytes + 4);

    if (declaredLength <= 0)
        return {};

    // A declared length of 500 in a 108-byte block reads the 100 bytes that are there.
    const auto textLength = (size_t)juce::jmin (declaredLength, sizeInBytes - headerSize);
    const char* const text = bytes + headerSize;

    if (!isSafeXmlText (text, textLength, maxStateNesting))
        return {};

    // The UTF-8 decoder may look up to three bytes past a truncated final character: decode a
    // copy that ends in zeros.
    juce::HeapBlock<char> padded (textLength + 4, true);
    std::memcpy (padded.get(), text, textLength);

    return juce::parseXML (juce::String::fromUTF8 (padded.get(), (int)textLength));
}

void dropNonNumericValues (juce::ValueTree& state)
{
    // A ValueTree is a handle to shared data, so changing this copy changes the state itself.
    for (auto child : state)
    {
        if (child.hasProperty (valueProperty) &&
            std::isnan (child.getProperty (valueProperty).toString().getDoubleValue()))
            child.removeProperty (valueProperty, nullptr);
    }
}

void fillInMissingValues (juce::AudioProcessorValueTreeState& parameters)
{
    for (const auto* id : ids::all)
    {
        auto child = parameters.state.getChildWithProperty (idProperty, id);

        if (child.isValid() && !child.hasProperty (valueProperty))
            child.setProperty (valueProperty, parameters.getRawParameterValue (id)->load(), nullptr);
    }
}
} // namespace tromvale
