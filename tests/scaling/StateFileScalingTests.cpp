// The renderer's state file fed one kind of content at three sizes: read and checked as
// tromvale-render reads it (tools/render/StateFile.h), then handed to the built VST3 module or
// LV2 bundle through JUCE's hosting when it passes. Four times the input may cost at most eight
// times the time (tests/support/Scaling.h).
//
// The framework pools every XML attribute name it reads, once per process: rows whose names
// could reach that pool use names no earlier repetition has used (freshEachRepetition).

#include "HostedInstruments.h"
#include "StateFile.h"
#include "support/Scaling.h"

#include <memory>
#include <string>
#include <vector>

using tromvale::test::scaling::attributesOfRepetition;
using tromvale::test::scaling::Row;
using tromvale::test::scaling::Work;

namespace
{
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// The framework's framed document: magic number, the text's length, the text and a zero byte.
std::string framed (const std::string& text)
{
    std::string block = "VC2!";

    for (int shift = 0; shift < 32; shift += 8)
        block += (char)(unsigned char)(text.size() >> shift);

    return block + text + '\0';
}

// The plug-in's block with the level's PARAM holding the attributes given.
std::string pluginBlock (const std::string& levelAttributes)
{
    return framed (declaration + "<Tromvale><PARAM id=\"level\" " + levelAttributes + "/></Tromvale>");
}

std::string encoded (const std::string& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding().toStdString();
}

// A VST3 state file as JUCE's hosting writes it, around the component's block.
std::string vst3State (const std::string& componentBlock)
{
    return framed (declaration + "<VST3PluginState><IComponent>" + encoded (componentBlock) +
                   "</IComponent></VST3PluginState>");
}

// An LV2 state file as lilv writes it, with the ports and the state's properties given.
std::string lv2State (const std::string& ports, const std::string& properties)
{
    return "<urn:tromvale/savedState>\n\ta pset:Preset ;\n\tlv2:appliesTo <" TROMVALE_LV2_URI "> ;\n"
           "\tlv2:port [ lv2:symbol \"enabled\" ; pset:value 1.0 ]" +
           ports + " ;\n\tstate:state [ " + properties + " ] .\n";
}

// The content in a file, read as the renderer reads a state file for the plug-in given and, if
// it passes, handed to it.
Work readsStateFile (const juce::File& plugin, bool passes, const std::string& content)
{
    auto file = std::make_shared<juce::TemporaryFile> (".state");
    EXPECT_TRUE (file->getFile().replaceWithData (content.data(), content.size()));

    return [plugin, passes, file]
    {
        auto& instance = tromvale::test::scaling::hostedInstrument (plugin);
        juce::MemoryBlock state;
        juce::String error;

        const bool read =
            tromvale::render::readStateFile (file->getFile(), tromvale::host::isLv2Bundle (plugin), state, error);
        EXPECT_EQ (read, passes) << error;

        if (read)
            instance.setStateInformation (state.getData(), (int)state.getSize());
    };
}

Row stateRow (const std::string& name,
              const juce::File& plugin,
              bool passes,
              size_t smallest,
              std::function<std::string (size_t size)> make)
{
    return {name, "bytes", smallest, [=] (size_t size) { return readsStateFile (plugin, passes, make (size)); }};
}

// A row whose names reach the framework's pool of names.
Row freshNamesRow (const std::string& name,
                   const juce::File& plugin,
                   bool passes,
                   size_t smallest,
                   std::function<std::string (size_t size, int repetition)> make)
{
    return {name,
            "bytes",
            smallest,
            tromvale::test::scaling::freshEachRepetition (
                [=] (size_t size, int repetition)
                { return readsStateFile (plugin, passes, make (size, repetition)); })};
}

std::vector<Row> stateRows()
{
    const auto vst3 = tromvale::host::builtPluginBundle();
    std::vector<Row> rows{
        freshNamesRow ("VST3 state file: many attribute names",
                       vst3,
                       false,
                       64 << 10,
                       [] (size_t size, int r) {
                           return framed (declaration + "<VST3PluginState" + attributesOfRepetition (size, r) +
                                          "></VST3PluginState>");
                       }),
        freshNamesRow ("VST3 state file: many attribute names in the plug-in's block",
                       vst3,
                       true,
                       64 << 10,
                       [] (size_t size, int r)
                       { return vst3State (pluginBlock ("value=\"-18.0\"" + attributesOfRepetition (size, r))); }),
        stateRow ("VST3 state file: one long value in the plug-in's block",
                  vst3,
                  true,
                  64 << 10,
                  [] (size_t size)
                  { return vst3State (pluginBlock ("value=\"-18." + std::string (size, '1') + "\"")); }),
        stateRow ("VST3 state file: deep nesting",
                  vst3,
                  false,
                  256 << 10,
                  [] (size_t size)
                  {
                      std::string nesting;
                      for (size_t i = 0; i < size / 7; ++i)
                          nesting += "<a>";
                      return framed (declaration + "<VST3PluginState>" + nesting + "</VST3PluginState>");
                  }),
    };

#if JUCE_PLUGINHOST_LV2
    const auto lv2 = tromvale::host::builtLv2Bundle();
    const auto repeated = [] (size_t size, const std::function<std::string (size_t)>& part)
    {
        std::string result;
        for (size_t i = 0; result.size() < size; ++i)
            result += part (i);
        return result;
    };

    rows.push_back (stateRow ("LV2 state file: many prefixes",
                              lv2,
                              false,
                              256 << 10,
                              [repeated] (size_t size)
                              {
                                  return repeated (size,
                                                   [] (size_t i)
                                                   {
                                                       const auto n = std::to_string (i);
                                                       return "@prefix p" + n + ": <urn:x" + n + "#> .\n";
                                                   }) +
                                         lv2State ("", "");
                              }));
    rows.push_back (
        stateRow ("LV2 state file: deep nesting",
                  lv2,
                  false,
                  256 << 10,
                  [repeated] (size_t size)
                  { return lv2State ("", "<urn:a> " + repeated (size, [] (size_t) { return "[ <urn:a> "; })); }));
    rows.push_back (
        stateRow ("LV2 state file: many properties",
                  lv2,
                  true,
                  32 << 10,
                  [repeated] (size_t size) {
                      return lv2State (
                          "", repeated (size, [] (size_t i) { return "<urn:p" + std::to_string (i) + "> \"x\" ; "; }));
                  }));
    rows.push_back (stateRow ("LV2 state file: many ports",
                              lv2,
                              true,
                              32 << 10,
                              [repeated] (size_t size)
                              {
                                  return lv2State (repeated (size,
                                                             [] (size_t i) {
                                                                 return ", [ lv2:symbol \"p" + std::to_string (i) +
                                                                        "\" ; pset:value 1.0 ]";
                                                             }),
                                                   "");
                              }));
    rows.push_back (stateRow (
        "LV2 state file: one long value in the plug-in's block",
        lv2,
        true,
        64 << 10,
        [] (size_t size)
        {
            return lv2State ("",
                             "<" TROMVALE_LV2_URI ":StateString> \"" +
                                 encoded (pluginBlock ("value=\"-18." + std::string (size, '1') + "\"")) + "\"");
        }));
#endif

    return rows;
}

class StateFileScaling : public ::testing::TestWithParam<Row>
{
};

TEST_P (StateFileScaling, FourTimesTheInputCostsAtMostEightTimesTheTime)
{
    tromvale::test::scaling::expectLinear (GetParam());
}

INSTANTIATE_TEST_SUITE_P (Render,
                          StateFileScaling,
                          ::testing::ValuesIn (stateRows()),
                          tromvale::test::scaling::testName);
} // namespace
