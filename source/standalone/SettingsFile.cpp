#include "SettingsFile.h"

#include "Base64Block.h"
#include "ParameterIds.h"
#include "SavedState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>

namespace tromvale::settings
{
namespace
{
const juce::String fileTag ("PROPERTIES");
const juce::String valueTag ("VALUE");
const juce::String nameAttribute ("name");
const juce::String valueAttribute ("val");

// The settings read as more than text, besides the plug-in's state and the audio set-up
// (SettingsFile.h): the window's position, and the audio set-up's elements.
const juce::String windowXKey ("windowX");
const juce::String windowYKey ("windowY");
const juce::String deviceSetupTag ("DEVICESETUP");
const juce::String midiInputTag ("MIDIINPUT");

// The longest text a device or MIDI port name, or a channel mask, has in a set-up JUCE writes
// (names are a few dozen characters; a mask holds a bit per channel).
constexpr int maxSetupTextLength = 1024;

bool isPlainInt (const juce::String& text, int lowest, int highest)
{
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

    if (digits.isEmpty() || digits.length() > 9 || !digits.containsOnly ("0123456789"))
        return false;

    const auto value = text.getLargeIntValue();
    return value >= lowest && value <= highest;
}

// Whether any element below this one holds text. The framework's single-line writer passes a
// null line end to the stream for an element that follows text and has children of its own, so
// such an element is not written out; a device set-up holds no text.
bool holdsText (const juce::XmlElement& element)
{
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (child->isTextElement() || holdsText (*child))
            return true;

    return false;
}

// A number in the plain decimal form the framework writes a rate in ("48000.0"): digits with one
// point at most, and no exponent, whose digits the framework's reader would add up in an int.
bool isPlainDecimal (const juce::String& text)
{
    return text.isNotEmpty() && text.length() <= 24 && text.containsOnly ("0123456789.") &&
           text.indexOfChar ('.') == text.lastIndexOfChar ('.');
}

juce::String singleLine (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

std::unique_ptr<juce::XmlElement> parseValue (const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    return parseSafeXml (utf8, std::strlen (utf8), maxElements);
}

// The plug-in's state: its text form exactly as the encoder writes it, holding a block the
// plug-in reads (a block it refuses would be replaced by the defaults at the next save).
bool isRestorablePluginState (const juce::String& text, juce::String& problem)
{
    const auto* chars = text.toRawUTF8();

    if (!base64BlockSize (chars, std::strlen (chars)).has_value())
    {
        problem = "the plug-in's state is not in the form its encoder writes";
        return false;
    }

    juce::MemoryBlock block;
    block.fromBase64Encoding (text);

    // The saved state's root element is the processor's tree type, ids::stateType; the processor
    // ignores a state with any other root (letter case aside).
    const auto xml = readStateXml (block.getData(), (int)block.getSize());

    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (ids::stateType))
    {
        problem = "the plug-in's state holds no state the plug-in can read";
        return false;
    }

    return true;
}

// The audio and MIDI set-up: a DEVICESETUP element with MIDIINPUT children. Attributes out of
// range (or of absurd length) are dropped, so that the device manager takes its defaults for
// them; anything else in the element is dropped too.
std::unique_ptr<juce::XmlElement> keptAudioSetup (const juce::String& text, juce::StringArray& problems)
{
    auto setup = parseValue (text);

    if (setup == nullptr || setup->getTagName() != deviceSetupTag)
    {
        problems.add ("the audio set-up is not a device set-up the application can read");
        return {};
    }

    const auto dropAttributes = [&problems] (juce::XmlElement& element, auto&& isInRange)
    {
        for (auto i = element.getNumAttributes(); --i >= 0;)
        {
            const auto name = element.getAttributeName (i);
            const auto value = element.getAttributeValue (i);

            if (value.length() > maxSetupTextLength || !isInRange (name, value))
            {
                problems.add ("the audio set-up's " + name.substring (0, 40) + " is out of range");
                element.removeAttribute (name);
            }
        }
    };

    std::set<juce::String> seen;

    dropAttributes (*setup,
                    [&seen] (const juce::String& name, const juce::String& value)
                    {
                        if (!seen.insert (name).second)
                            return false;

                        if (name == "audioDeviceBufferSize")
                            return isPlainInt (value, 1, 1 << 20);

                        if (name == "audioDeviceRate")
                        {
                            if (!isPlainDecimal (value))
                                return false;

                            const auto rate = value.getDoubleValue();
                            return rate > 0 && rate <= 1.0e7;
                        }

                        if (name == "audioDeviceInChans" || name == "audioDeviceOutChans")
                            return value.containsOnly ("01");

                        return true;
                    });

    for (auto* child = setup->getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (child->getTagName() != midiInputTag || child->getFirstChildElement() != nullptr)
        {
            problems.add ("the audio set-up holds an element other than a MIDI input");
            setup->removeChildElement (child, true);
        }
        else
        {
            std::set<juce::String> names;
            dropAttributes (*child,
                            [&names] (const juce::String& name, const juce::String&)
                            { return names.insert (name).second; });
        }

        child = next;
    }

    return setup;
}

// The value a setting is kept with, or nothing (with the problem named) when it is damaged.
std::optional<juce::String> keptValue (const juce::String& name, const juce::String& value, juce::StringArray& problems)
{
    if (!isSafeXmlText (value, maxElements))
    {
        problems.add ("the setting " + name.substring (0, 40) + " holds XML that cannot be read safely");
        return {};
    }

    if (name == pluginStateKey)
    {
        juce::String problem;

        if (!isRestorablePluginState (value, problem))
        {
            problems.add (problem);
            return {};
        }

        return value;
    }

    // With no device open, the holder saves an empty set-up.
    if (name == audioSetupKey && value.isNotEmpty())
    {
        if (auto setup = keptAudioSetup (value, problems))
            return singleLine (*setup);

        return {};
    }

    if (name == windowXKey || name == windowYKey)
    {
        if (!isPlainInt (value, -100000, 100000))
        {
            problems.add ("the window position is out of range");
            return {};
        }
    }

    return value;
}
} // namespace

Reading read (const void* data, size_t numBytes)
{
    Reading reading;

    if (numBytes > (size_t)maxFileBytes)
    {
        reading.problems.add ("the file is larger than a settings file can be");
        return reading;
    }

    // An empty file's bytes may have no address at all.
    if (numBytes == 0)
    {
        reading.problems.add ("the file is empty");
        return reading;
    }

    const auto* text = static_cast<const char*> (data);

    if (numBytes >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        numBytes -= 3;
    }

    if (std::memchr (text, 0, numBytes) != nullptr)
        reading.problems.add ("the file holds a zero byte");

    // The reader builds a text with a reference in it by copying the text read so far for every
    // reference: its time and memory grow with the square of their number.
    if (std::count (text, text + numBytes, '&') > maxReferences)
    {
        reading.problems.add ("the file holds more character references than a settings file can");
        return reading;
    }

    auto root = parseSafeXml (text, numBytes, maxElements);

    if (root == nullptr || root->getTagName() != fileTag)
    {
        reading.problems.add ("the file is not a settings file that can be read safely");
        return reading;
    }

    const auto rootStart = juce::String::fromUTF8 (text, (int)juce::jmin (numBytes, (size_t)maxRootStart));

    // JUCE writes <PROPERTIES/> when there are no values.
    if ((!rootStart.contains ("<" + fileTag + ">") && !rootStart.contains ("<" + fileTag + "/>")) ||
        root->getNumAttributes() > 0)
        reading.problems.add ("the file's root element is not as the application writes it");

    std::set<juce::String> names;

    for (auto* element : root->getChildIterator())
    {
        const auto name = element->getStringAttribute (nameAttribute);

        if (element->getTagName() != valueTag || name.isEmpty())
        {
            reading.problems.add ("the file holds an element that is not a setting");
            continue;
        }

        if (!names.insert (name).second)
            reading.problems.add ("the setting " + name.substring (0, 40) + " is there more than once");

        // As PropertiesFile reads it: an element's first child, or its "val" attribute.
        const auto* child = element->getFirstChildElement();

        if (child != nullptr && !child->isTextElement() && holdsText (*child))
        {
            reading.problems.add ("the setting " + name.substring (0, 40) + " holds text among its elements");
            continue;
        }

        const auto value = child != nullptr ? singleLine (*child) : element->getStringAttribute (valueAttribute);

        if (auto kept = keptValue (name, value, reading.problems))
        {
            // A later copy of a setting replaces the earlier one, as PropertiesFile reads them.
            const auto same = [&name] (const auto& entry) { return entry.first == name; };
            reading.values.erase (std::remove_if (reading.values.begin(), reading.values.end(), same),
                                  reading.values.end());
            reading.values.emplace_back (name, *kept);
        }
    }

    return reading;
}

juce::String write (const Reading& reading)
{
    // As PropertiesFile writes it (saveAsXml): a value that reads as XML as an element.
    juce::XmlElement document (fileTag);

    for (const auto& [name, value] : reading.values)
    {
        auto* element = document.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, name);

        if (auto xml = parseValue (value))
            element->addChildElement (xml.release());
        else
            element->setAttribute (valueAttribute, value);
    }

    return document.toString();
}

juce::File damagedCopyOf (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".damaged");
}

Reading repair (const juce::File& file)
{
    if (!file.existsAsFile())
        return {};

    Reading reading;

    if (file.getSize() > maxFileBytes)
    {
        reading.problems.add ("the file is larger than a settings file can be");
    }
    else
    {
        juce::MemoryBlock bytes;

        if (!file.loadFileAsData (bytes))
            return {};

        reading = read (bytes.getData(), bytes.getSize());
    }

    if (!reading.damaged())
        return reading;

    const auto copy = damagedCopyOf (file);
    copy.deleteFile();

    if (!file.moveFileTo (copy))
        file.deleteFile();

    file.replaceWithText (write (reading));
    return reading;
}
} // namespace tromvale::settings
