#include "SavedState.h"

#include "ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace tromvale
{
namespace
{
constexpr juce::uint32 magicXmlNumber = 0x21324356;
constexpr int headerSize = 8;

// Length of the well-formed UTF-8 sequence at text[i] (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 if there is none.
size_t wellFormedSequenceLength (const unsigned char* text, size_t numBytes, size_t i)
{
    const auto lead = text[i];

    if (lead < 0x80)
        return 1;

    // The length each lead byte announces, and the range it allows for the byte after it.
    size_t length = 4;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;

    if (lead >= 0xc2 && lead <= 0xdf)
    {
        length = 2;
    }
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    }
    else
    {
        return 0;
    }

    if (i + length > numBytes || text[i + 1] < low || text[i + 1] > high)
        return 0;

    for (size_t k = 2; k < length; ++k)
        if ((text[i + k] & 0xc0) != 0x80)
            return 0;

    return length;
}

// JUCE's UTF-8 reader steps over as many bytes as a lead byte announces, whatever they hold, so
// a broken sequence at the end of the text steps past the string's end; and its decoders
// disagree about bytes that are not well-formed UTF-8 (a lone continuation byte, an overlong
// form, which one of them reads as '<'), so a value or a name read from the state and written
// back could differ. Text that is not well-formed UTF-8 is not well-formed XML either.
bool isWellFormedUtf8 (const char* text, size_t numBytes)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (size_t i = 0; i < numBytes;)
    {
        const auto length = wellFormedSequenceLength (bytes, numBytes, i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::Identifier parameterType ("PARAM");
} // namespace

bool isSafeXmlText (const juce::String& text, int maxElements)
{
    // The reader opens one level of recursion per element, and every element begins with a '<'
    // that is not followed by '/'. Counting those, wherever they stand (inside comments,
    // quotes or malformed tags too), bounds the reader's depth whatever the text looks like.
    // The count runs over the decoded characters the reader sees: an overlong UTF-8 sequence
    // decodes to '<' as well.
    int markupStarts = 0;

    // The reader puts every attribute's name in the framework's pool of names, a sorted array
    // that grows by one insertion per name it has not seen before, so that n new names cost
    // n * n / 2 steps. Every attribute is followed by a '=': counting those bounds them.
    int assignments = 0;
    const int maxAssignments = maxElements * maxAttributesPerElement;

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '=' && ++assignments > maxAssignments)
            return false;

        // "&<": the reader takes the text up to the next ';' as the name of an entity it does
        // not know, and reads that name again as XML from a copy without the zero padding.
        if (c == '&' && *p == '<')
            return false;

        if (c != '<' || *p == '/')
            continue;

        // A processing instruction other than the leading XML declaration: the reader loops
        // forever on one that is followed by text inside an element.
        if (*p == '?' && markupStarts > 0)
            return false;

        // "<!DOCTYPE" and every other declaration: a saved state never holds one.
        if (*p == '!' && p.compareUpTo (juce::CharPointer_ASCII ("!--"), 3) != 0 &&
            p.compareUpTo (juce::CharPointer_ASCII ("![CDATA["), 8) != 0)
            return false;

        if (++markupStarts > maxElements)
            return false;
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

    const auto available = (size_t)juce::jmin (declaredLength, sizeInBytes - headerSize);
    return parseSafeXml (bytes + headerSize, available, maxStateElements);
}

std::unique_ptr<juce::XmlElement> parseSafeXml (const char* textStart, size_t numBytes, int maxElements)
{
    // Every reader stops at the first zero byte; the text ends there, so that nothing the checks
    // below have not seen lies behind a zero that a reader might step over.
    const auto textLength = (size_t)(std::find (textStart, textStart + numBytes, '\0') - textStart);

    if (!isWellFormedUtf8 (textStart, textLength))
        return {};

    // JUCE's XML reader can step a byte or two past the end of the text (a "&#x" reference cut
    // off by the end): the string it reads carries zero bytes after the text, and every reader
    // stops at the first zero.
    constexpr size_t padding = 8;
    juce::HeapBlock<char> padded (textLength + padding, true);
    std::memcpy (padded.get(), textStart, textLength);
    const auto text = juce::String::fromUTF8 (padded.get(), (int)(textLength + padding));

    if (!isSafeXmlText (text, maxElements))
        return {};

    return juce::parseXML (text);
}

void addMissingParameters (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    for (const auto* id : parameters::allIds)
    {
        if (state.getChildWithProperty (idProperty, id).isValid())
            continue;

        juce::ValueTree child (parameterType);
        child.setProperty (idProperty, id, nullptr);
        child.setProperty (valueProperty, (double)parameters.getRawParameterValue (id)->load(), nullptr);
        state.appendChild (child, nullptr);
    }
}

namespace
{
int countNodes (const juce::ValueTree& tree)
{
    int count = 1;

    for (const auto& child : tree)
        count += countNodes (child);

    return count;
}

// The '=' characters of the tree's saved elements: one for each property, and those its value holds.
size_t countAssignments (const juce::ValueTree& tree)
{
    size_t count = 0;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto value = tree[tree.getPropertyName (i)].toString();
        ++count;

        for (auto p = value.getCharPointer(); !p.isEmpty();)
            count += p.getAndAdvance() == '=' ? 1 : 0;
    }

    for (const auto& child : tree)
        count += countAssignments (child);

    return count;
}
} // namespace

bool readsBackWhenSaved (const juce::ValueTree& state)
{
    // The saved text holds the XML declaration (with two attributes) and one element per node;
    // after the restore each parameter's PARAM that has no value gains one.
    size_t valuesAdded = 0;

    for (const auto* id : parameters::allIds)
        valuesAdded += state.getChildWithProperty (idProperty, id).hasProperty (valueProperty) ? 0 : 1;

    return 1 + countNodes (state) <= maxStateElements &&
           2 + countAssignments (state) + valuesAdded <= (size_t)(maxStateElements * maxAttributesPerElement);
}

void dropRepeatedProperties (juce::ValueTree& tree)
{
    std::set<juce::String> names;
    bool repeated = false;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        repeated = !names.insert (tree.getPropertyName (i).toString()).second || repeated;

    if (repeated)
    {
        juce::NamedValueSet firstCopies;

        // getProperty finds the first copy of a name.
        for (int i = 0; i < tree.getNumProperties(); ++i)
            firstCopies.set (tree.getPropertyName (i), tree.getProperty (tree.getPropertyName (i)));

        tree.removeAllProperties (nullptr);

        for (const auto& property : firstCopies)
            tree.setProperty (property.name, property.value, nullptr);
    }

    for (auto child : tree)
        dropRepeatedProperties (child);
}

void dropParameterIdsOfOtherElements (juce::ValueTree& state)
{
    for (auto child : state)
    {
        if (child.hasType (parameterType))
            continue;

        const auto id = child.getProperty (idProperty).toString();

        if (std::any_of (parameters::allIds.begin(),
                         parameters::allIds.end(),
                         [&id] (const char* known) { return id == known; }))
            child.removeProperty (idProperty, nullptr);
    }
}

namespace
{
constexpr int longestExponent = 8; // significant digits

// The text with each run of exponent digits (after an e or E and its sign) of more than
// longestExponent significant digits replaced by longestExponent nines. A digit is what JUCE's
// number reader takes for one. The text is copied only where it changes, in one pass.
juce::String withBoundedExponents (const juce::String& text)
{
    std::string result;
    auto copiedUpTo = text.getCharPointer();
    auto p = copiedUpTo;

    while (!p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        if (c != 'e' && c != 'E')
            continue;

        if (*p == '+' || *p == '-')
            ++p;

        const auto digits = p;
        int significantDigits = 0;

        for (; !p.isEmpty() && juce::CharacterFunctions::isDigit (*p); ++p)
            if (significantDigits > 0 || *p != '0')
                ++significantDigits;

        if (significantDigits > longestExponent)
        {
            result.append (copiedUpTo.getAddress(), digits.getAddress());
            result.append ((size_t)longestExponent, '9');
            copiedUpTo = p;
        }
    }

    if (copiedUpTo == text.getCharPointer())
        return text;

    result.append (copiedUpTo.getAddress(), p.getAddress());
    return juce::String::fromUTF8 (result.data(), (int)result.size());
}
} // namespace

void boundExponents (juce::ValueTree& state)
{
    for (auto child : state)
    {
        if (!child.hasProperty (valueProperty))
            continue;

        const auto text = child.getProperty (valueProperty).toString();
        const auto bounded = withBoundedExponents (text);

        if (bounded != text)
            child.setProperty (valueProperty, bounded, nullptr);
    }
}

void dropNonNumericValues (juce::ValueTree& state)
{
    for (auto child : state)
    {
        if (child.hasProperty (valueProperty) &&
            std::isnan (child.getProperty (valueProperty).toString().getDoubleValue()))
            child.removeProperty (valueProperty, nullptr);
    }
}

void fillInMissingValues (juce::AudioProcessorValueTreeState& parameters)
{
    for (const auto* id : parameters::allIds)
    {
        auto child = parameters.state.getChildWithProperty (idProperty, id);

        if (child.isValid() && !child.hasProperty (valueProperty))
            child.setProperty (valueProperty, (double)parameters.getRawParameterValue (id)->load(), nullptr);
    }
}

void writeBackParameterValues (juce::AudioProcessorValueTreeState& parameters)
{
    // Changed in a copy, which replaceState puts in place under the lock that the parameters'
    // own writes to the tree (from the message thread) take.
    auto state = parameters.copyState();
    auto changed = false;

    for (const auto* id : parameters::allIds)
    {
        auto child = state.getChildWithProperty (idProperty, id);

        if (!child.isValid())
            continue;

        for (auto i = state.getNumChildren(); --i >= 0;)
        {
            if (state.getChild (i) != child && state.getChild (i).getProperty (idProperty) == juce::var (id))
            {
                state.removeChild (i, nullptr);
                changed = true;
            }
        }

        const auto value = (double)parameters.getRawParameterValue (id)->load();

        if (child.getProperty (valueProperty).toString() != juce::var (value).toString())
        {
            child.setProperty (valueProperty, value, nullptr);
            changed = true;
        }
    }

    if (changed)
        parameters.replaceState (state);
}

juce::ValueTree readRestorableState (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& parameters)
{
    const auto xml = readStateXml (data, sizeInBytes);

    if (xml == nullptr || !xml->hasTagName (parameters.state.getType()))
        return {};

    auto state = juce::ValueTree::fromXml (*xml);
    dropRepeatedProperties (state);
    boundExponents (state);
    dropNonNumericValues (state);
    dropParameterIdsOfOtherElements (state);
    addMissingParameters (state, parameters);

    return readsBackWhenSaved (state) ? state : juce::ValueTree();
}
} // namespace tromvale
