// The renderer's check of a state file before the hosting reads it: every state the framework's
// VST3 hosting writes passes, and so does LV2 Turtle as lilv writes it or a preset file declares
// it; anything the hosting's readers cannot take in time proportional to its size, or at all, is
// refused.
#include "StateFile.h"
#include "support/FramedText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace tromvale::render
{
namespace
{
juce::MemoryBlock bytesOf (const std::string& text)
{
    return {text.data(), text.size()};
}

// A state as JUCE's VST3 hosting writes it, from the component's and the controller's blocks.
juce::MemoryBlock hostingWrites (const juce::MemoryBlock* component, const juce::MemoryBlock* controller)
{
    juce::XmlElement state ("VST3PluginState");

    for (const auto& [name, block] : {std::pair{"IComponent", component}, std::pair{"IEditController", controller}})
        if (block != nullptr)
            state.createNewChildElement (name)->addTextElement (block->toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (state, result);
    return result;
}

using test::framedText;

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

TEST (StateFile, Vst3StatesAsTheHostingWritesThemPass)
{
    const auto component = bytesOf ("component \x01\x02 state"), controller = bytesOf ("controller");
    const juce::MemoryBlock empty;

    for (const auto& state : {hostingWrites (&component, nullptr),
                              hostingWrites (&component, &controller),
                              hostingWrites (nullptr, &controller),
                              hostingWrites (&empty, nullptr),
                              hostingWrites (nullptr, nullptr)})
        EXPECT_EQ (stateFileProblem (state, false), "") << state.toString();
}

TEST (StateFile, Vst3StatesOfAnyOtherFormAreRefused)
{
    const auto block = bytesOf ("component").toBase64Encoding().toStdString();
    const auto part = "<IComponent>" + block + "</IComponent>";
    const auto good = framedText (declaration + "<VST3PluginState>" + part + "</VST3PluginState>");
    ASSERT_EQ (stateFileProblem (good, false), "");

    auto lengthOffByOne = good, lastByteNotZero = good, trailingByte = good;
    static_cast<char*> (lengthOffByOne.getData())[4] += 1;
    static_cast<char*> (lastByteNotZero.getData())[good.getSize() - 1] = '>';
    trailingByte.append ("", 1);

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases = {
        {"empty", {}},
        {"the header alone", juce::MemoryBlock (good.getData(), 8)},
        {"another magic number", bytesOf ("VC2?" + std::string (4, '\0'))},
        {"a length off by one", lengthOffByOne},
        {"no zero byte at the end", lastByteNotZero},
        {"a byte after the zero", trailingByte},
        {"an attribute on the root",
         framedText (declaration + "<VST3PluginState a=\"\">" + part + "</VST3PluginState>")},
        {"an element of another name",
         framedText (declaration + "<VST3PluginState><b/>" + part + "</VST3PluginState>")},
        {"the parts in the other order",
         framedText (declaration + "<VST3PluginState><IEditController>" + block + "</IEditController>" + part +
                     "</VST3PluginState>")},
        {"a part twice", framedText (declaration + "<VST3PluginState>" + part + part + "</VST3PluginState>")},
        {"nested elements", framedText (declaration + "<VST3PluginState><a><a></a></a>" + part + "</VST3PluginState>")},
        {"a processing instruction", framedText (declaration + "<VST3PluginState><?x y?>text</VST3PluginState>")},
        {"a count beyond its characters",
         framedText (declaration + "<VST3PluginState><IComponent>2000000000.</IComponent></VST3PluginState>")},
        {"a negative count",
         framedText (declaration + "<VST3PluginState><IComponent>-1.</IComponent></VST3PluginState>")},
        {"an entity in the block",
         framedText (declaration + "<VST3PluginState><IComponent>1.&#65;B</IComponent></VST3PluginState>")},
        {"no declaration", framedText ("<VST3PluginState>" + part + "</VST3PluginState>")},
        {"on several lines", framedText (declaration + "\n<VST3PluginState>\n  " + part + "\n</VST3PluginState>\n")},
        {"not closed", framedText (declaration + "<VST3PluginState>" + part)},
    };

    for (const auto& [name, state] : cases)
        EXPECT_EQ (stateFileProblem (state, false), "not a VST3 state as --state-out writes it") << name;
}

std::string repeated (const std::string& part, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += part;
    return result;
}

// A state as lilv writes it (from the renderer's --state-out of the LV2 bundle), with the
// properties given in its state.
std::string lv2State (const std::string& properties = "<urn:tromvale:StateString> \"3.AAAA\"")
{
    return "<urn:tromvale/savedState>\n\ta pset:Preset ;\n\tlv2:appliesTo <urn:tromvale> ;\n"
           "\tlv2:port [\n\t\tlv2:symbol \"enabled\" ;\n\t\tpset:value 1.0\n\t] , [\n"
           "\t\tlv2:symbol \"freeWheeling\" ;\n\t\tpset:value 1.0\n\t] ;\n\tstate:state [\n\t\t" +
           properties + "\n\t] .\n";
}

std::string prefixes (int count, size_t iriLength = 8)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += "@prefix p" + std::to_string (i) + ": <" + std::string (iriLength, 'x') + "> .\n";
    return result;
}

juce::String lv2Problem (const std::string& text)
{
    return stateFileProblem (bytesOf (text), true);
}

TEST (StateFile, Lv2StatesPassUpToTheBounds)
{
    // The state state:state opens, and the port list's blank nodes, are one level each.
    const auto nested = [] (int depth)
    { return lv2State ("<urn:a> " + repeated ("[ <urn:a> ", depth - 1) + "1" + repeated (" ]", depth - 1)); };

    const std::vector<std::pair<const char*, std::string>> cases = {
        {"as lilv writes it", lv2State()},
        {"a preset file's prefixes", prefixes (7, 40) + lv2State()},
        {"the most directives, the most IRI bytes",
         prefixes (maxLv2StateDirectives, maxLv2StateDirectiveBytes / maxLv2StateDirectives) + lv2State()},
        {"the deepest nesting", nested (maxLv2StateDepth)},
        {"brackets in strings, IRIs, comments and escaped names",
         lv2State ("<urn:a> \"[[[(\" ; <urn:b> '''[[\n[''' ; <urn:c[[> 1 ; # [[[[\n <urn:d> p:a\\(\\( ; "
                   "<urn:e> \"\\\"[[\"")},
        {"language tags", lv2State ("<urn:a> \"word\"@en-GB , \"mot\"@prefix")},
        {"prefix and base within names", lv2State ("<urn:a> prefix:base , base:prefix")},
    };

    for (const auto& [name, text] : cases)
        EXPECT_EQ (lv2Problem (text), "") << name;
}

TEST (StateFile, Lv2StatesBeyondTheBoundsAreRefused)
{
    const auto deep = [] (const std::string& open, const std::string& close)
    { return lv2State ("<urn:a> " + repeated (open, maxLv2StateDepth) + repeated (close, maxLv2StateDepth)); };
    const auto tooDeep = "the LV2 state cannot be read safely: it nests more than 64 levels deep";
    const auto tooMany = "the LV2 state cannot be read safely: it declares more than 32 prefixes and bases";
    const auto tooLong = "the LV2 state cannot be read safely: its directives hold more than 1024 bytes of IRIs";

    const std::vector<std::tuple<const char*, std::string, const char*>> cases = {
        {"blank nodes", deep ("[ <urn:a> ", " ]"), tooDeep},
        {"collections", deep ("(", ")"), tooDeep},
        {"nesting after a quote in a comment", "# \"\n" + deep ("[ <urn:a> ", " ]"), tooDeep},
        {"nesting after a short string's line end", "<urn:a> <urn:b> \"x\n" + deep ("(", ")"), tooDeep},
        {"nesting after an IRI's line end", "<urn:a\n" + deep ("(", ")"), tooDeep},
        {"one directive more", prefixes (maxLv2StateDirectives + 1) + lv2State(), tooMany},
        {"bases", repeated ("@base <a/> .\n", maxLv2StateDirectives + 1) + lv2State(), tooMany},
        {"SPARQL's forms", repeated ("PREFIX p: <a>\nbase <a>\n", maxLv2StateDirectives) + lv2State(), tooMany},
        {"one IRI byte more",
         prefixes (1, maxLv2StateDirectiveBytes / 2) + prefixes (1, maxLv2StateDirectiveBytes / 2 + 1) + lv2State(),
         tooLong},
    };

    for (const auto& [name, text, problem] : cases)
        EXPECT_EQ (lv2Problem (text), problem) << name;
}
} // namespace
} // namespace tromvale::render
