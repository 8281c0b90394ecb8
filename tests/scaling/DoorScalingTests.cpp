// Every door of the plug-in fed one kind of input at three sizes: the VST3 module's component
// stream (through the SDK's interfaces), the LV2 bundle's state and atom input (through the
// hostile table's host), the standalone application's settings reader, the parameters' text
// from a host, and the editor's value boxes. Four times the input may cost at most eight times
// the time (tests/support/Scaling.h).

#include "SdkHost.h"
#include "SettingsFile.h"
#include "support/ProcessorHelpers.h"
#include "support/Scaling.h"

#include "Lv2TestHost.h"

#include <lv2/patch/patch.h>

#include <memory>
#include <string>

using tromvale::test::scaling::attributesOfRepetition;
using tromvale::test::scaling::Row;
using tromvale::test::scaling::Work;

namespace
{
using Bytes = std::vector<unsigned char>;

Bytes bytesOf (const std::string& text)
{
    return {text.begin(), text.end()};
}

std::string repeated (const std::string& part, size_t times)
{
    std::string result;
    result.reserve (part.size() * times);

    for (size_t i = 0; i < times; ++i)
        result += part;

    return result;
}

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A saved block: magic number, length, the XML text and its zero byte.
Bytes blockAround (const std::string& xml)
{
    Bytes block{0x56, 0x43, 0x32, 0x21};
    const auto length = (uint32_t)xml.size();

    for (int shift = 0; shift < 32; shift += 8)
        block.push_back ((unsigned char)(length >> shift));

    block.insert (block.end(), xml.begin(), xml.end());
    block.push_back (0);
    return block;
}

// The saved state with the level's PARAM holding the attributes given (its value among them).
std::string stateWithLevel (const std::string& levelAttributes)
{
    return declaration +
           "<Tromvale><PARAM id=\"attack\" value=\"24.0\"/><PARAM id=\"brightness\" value=\"0.25\"/>"
           "<PARAM id=\"ensemble\" value=\"1.0\"/><PARAM id=\"level\" " +
           levelAttributes + "/><PARAM id=\"release\" value=\"150.0\"/></Tromvale>";
}

// The XML texts of the saved block's rows, each of about `size` bytes.
std::string longValue (size_t size)
{
    return stateWithLevel ("value=\"-18." + std::string (size, '1') + "\"");
}

std::string longExponent (size_t size)
{
    return stateWithLevel ("value=\"-1.8e" + std::string (size, '1') + "\"");
}

std::string manyAttributes (size_t size, int repetition)
{
    return stateWithLevel ("value=\"-18.0\"" + attributesOfRepetition (size, repetition));
}

std::string longAttributeName (size_t size)
{
    return stateWithLevel ("value=\"-18.0\" a" + std::string (size, 'b') + "=\"1\"");
}

std::string longText (size_t size)
{
    return declaration + "<Tromvale><PARAM id=\"level\" value=\"-18.0\"/><NOTES>" + std::string (size, 'x') +
           "</NOTES></Tromvale>";
}

std::string deepNesting (size_t size)
{
    return declaration + "<Tromvale>" + repeated ("<a>", size / 3) + repeated ("</a>", size / 3) + "</Tromvale>";
}

std::string manyParams (size_t size)
{
    return declaration + "<Tromvale>" + repeated ("<PARAM id=\"level\" value=\"-18.0\"/>", size / 34) + "</Tromvale>";
}

// The framework's trailer after the block, as the module writes it with bypass off.
Bytes withTrailer (Bytes block)
{
    const Bytes trailer{0, 0, 0, 0, 0, 0, 0, 0, 'V', 'C', '2', '!', 0x15, 0, 0, 0};
    block.insert (block.end(), trailer.begin(), trailer.end());
    return block;
}

//==============================================================================
// The VST3 module, through the SDK's interfaces.
const tromvale::sdk::Module& vst3Module()
{
    static const tromvale::sdk::Module module;
    return module;
}

Work restoresStream (Bytes stream)
{
    auto instance = std::make_shared<tromvale::sdk::Instance> (vst3Module());
    EXPECT_TRUE (instance->isValid());
    return [instance, stream] { instance->setState (stream); };
}

Row blockRow (const std::string& name, size_t smallest, std::string (*xml) (size_t))
{
    return {"VST3 block: " + name, "bytes", smallest, [xml] (size_t size) {
                return restoresStream (blockAround (xml (size)));
            }};
}

std::vector<Row> vst3Rows()
{
    return {
        blockRow ("one long value", 64 << 10, longValue),
        blockRow ("a long exponent", 64 << 10, longExponent),
        {"VST3 block: many attributes",
         "bytes",
         32 << 10,
         tromvale::test::scaling::freshEachRepetition (
             [] (size_t size, int repetition)
             { return restoresStream (blockAround (manyAttributes (size, repetition))); })},
        blockRow ("a long attribute name", 64 << 10, longAttributeName),
        blockRow ("a long text", 64 << 10, longText),
        blockRow ("deep nesting", 256 << 10, deepNesting),
        blockRow ("many PARAM elements", 256 << 10, manyParams),
        {"VST3 component stream: a long value, then the trailer",
         "bytes",
         64 << 10,
         [] (size_t size) { return restoresStream (withTrailer (blockAround (longValue (size)))); }},
        {"VST3 component stream: junk after the block",
         "bytes",
         256 << 10,
         [] (size_t size)
         {
             auto stream = blockAround (longValue (16));
             stream.resize (stream.size() + size, 0xa5);
             return restoresStream (stream);
         }},
    };
}

//==============================================================================
// The parameters' text from a host: IEditController::getParamValueByString with a long text.
Work readsParameterText (const std::string& text)
{
    auto instance = std::make_shared<tromvale::sdk::Instance> (vst3Module());
    Steinberg::Vst::ParameterInfo info{};
    EXPECT_EQ (instance->controller->getParameterInfo (3, info), Steinberg::kResultOk); // the level

    auto wide = std::make_shared<std::vector<Steinberg::Vst::TChar>> (text.begin(), text.end());
    wide->push_back (0);
    return [instance, wide, id = info.id]
    {
        Steinberg::Vst::ParamValue value = 0.0;
        instance->controller->getParamValueByString (id, wide->data(), value);
    };
}

std::vector<Row> parameterTextRows()
{
    return {
        {"VST3 parameter text: a long number",
         "characters",
         256 << 10,
         [] (size_t size) { return readsParameterText ("-6." + std::string (size, '5')); }},
        {"VST3 parameter text: leading spaces",
         "characters",
         256 << 10,
         [] (size_t size) { return readsParameterText (std::string (size, ' ') + "-6"); }},
    };
}

//==============================================================================
// The LV2 bundle, through the hostile table's host.
const tromvale::lv2::Bundle& lv2Bundle()
{
    static const tromvale::lv2::Bundle bundle (TROMVALE_BUILT_LV2);
    return bundle;
}

std::shared_ptr<tromvale::lv2::Instance> lv2Instance()
{
    auto instance = std::make_shared<tromvale::lv2::Instance> (lv2Bundle(), 48000.0, 256);
    EXPECT_TRUE (instance->valid());
    instance->activate();
    return instance;
}

Work restoresStateString (const std::string& text)
{
    auto instance = lv2Instance();
    auto value = bytesOf (text);
    value.push_back (0);
    tromvale::lv2::State state;
    state[tromvale::lv2::urid ("https://briv.invalid/plugins/tromvale:StateString")] = {
        value, tromvale::lv2::urid (LV2_ATOM__String), LV2_STATE_IS_POD};
    return [instance, state] { instance->restore (state); };
}

Work runsEvents (const tromvale::lv2::Sequence& sequence)
{
    auto instance = lv2Instance();
    instance->inputCapacity = (uint32_t)sequence.bytes().size() + 64;
    return [instance, body = sequence.bytes()] { instance->run (256, body); };
}

std::vector<Row> lv2Rows()
{
    using tromvale::lv2::Sequence;
    using tromvale::lv2::urid;

    return {
        {"LV2 state string: one long value",
         "bytes",
         64 << 10,
         [] (size_t size)
         { return restoresStateString (tromvale::lv2::encodeStateString (blockAround (longValue (size)))); }},
        {"LV2 state string: many attributes",
         "bytes",
         32 << 10,
         tromvale::test::scaling::freshEachRepetition (
             [] (size_t size, int repetition) {
                 return restoresStateString (
                     tromvale::lv2::encodeStateString (blockAround (manyAttributes (size, repetition))));
             })},
        {"LV2 state string: characters outside the alphabet",
         "bytes",
         256 << 10,
         [] (size_t size) { return restoresStateString (std::to_string (size) + "." + std::string (size, '#')); }},
        {"LV2 atom input: notes on one frame",
         "events",
         4096,
         [] (size_t size)
         {
             Sequence sequence;
             for (size_t i = 0; i < size; ++i)
                 sequence.midi (0, {(unsigned char)(i % 2 == 0 ? 0x90 : 0x80), (unsigned char)(48 + i / 2 % 36), 100});
             return runsEvents (sequence);
         }},
        {"LV2 atom input: notes on every frame",
         "events",
         4096,
         [] (size_t size)
         {
             Sequence sequence;
             for (size_t i = 0; i < size; ++i)
                 sequence.midi ((int64_t)(i * 256 / size),
                                {(unsigned char)(i % 2 == 0 ? 0x90 : 0x80), (unsigned char)(48 + i / 2 % 36), 100});
             return runsEvents (sequence);
         }},
        {"LV2 atom input: a long system exclusive message",
         "bytes",
         256 << 10,
         [] (size_t size)
         {
             Bytes message (size, 0x11);
             message.front() = 0xf0;
             message.back() = 0xf7;
             return runsEvents (Sequence().midi (0, message));
         }},
        {"LV2 atom input: a long object",
         "properties",
         16384,
         [] (size_t size)
         {
             std::vector<std::tuple<LV2_URID, LV2_URID, Bytes>> properties;
             for (size_t i = 0; i < size; ++i)
                 properties.emplace_back (
                     urid (LV2_PATCH__value), urid (LV2_ATOM__Float), tromvale::lv2::bytesOf (0.5f));
             properties.emplace_back (urid (LV2_PATCH__property),
                                      urid (LV2_ATOM__URID),
                                      tromvale::lv2::bytesOf (urid (tromvale::lv2::parameterUri ("level").c_str())));
             return runsEvents (Sequence().object (0, urid (LV2_ATOM__Object), urid (LV2_PATCH__Set), properties));
         }},
    };
}

//==============================================================================
// The standalone application's settings file, up to its bound.
Work readsSettings (const std::string& file)
{
    return [file] { tromvale::settings::read (file.data(), file.size()); };
}

std::string settingsFile (const std::string& values)
{
    return declaration + "<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}

std::string settingsValue (const std::string& name, const std::string& value)
{
    return "  <VALUE name=\"" + name + "\" val=\"" + value + "\"/>\n";
}

std::vector<Row> settingsRows()
{
    return {
        {"settings file: one long value",
         "bytes",
         64 << 10,
         [] (size_t size)
         { return readsSettings (settingsFile (settingsValue ("note", std::string (size - 128, 'x')))); }},
        {"settings file: the plug-in state with a long value",
         "bytes",
         48 << 10,
         [] (size_t size)
         {
             const auto block = blockAround (longValue (size * 3 / 4 - 512));
             const juce::MemoryBlock memory (block.data(), block.size());
             return readsSettings (
                 settingsFile (settingsValue ("filterState", memory.toBase64Encoding().toStdString())));
         }},
        {"settings file: many attributes",
         "bytes",
         64 << 10,
         tromvale::test::scaling::freshEachRepetition (
             [] (size_t size, int repetition)
             {
                 return readsSettings (settingsFile ("  <VALUE name=\"note\" val=\"1\"" +
                                                     attributesOfRepetition (size - 128, repetition) + "/>\n"));
             })},
        {"settings file: a long audio set-up attribute",
         "bytes",
         64 << 10,
         [] (size_t size)
         {
             return readsSettings (settingsFile ("  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"" +
                                                 std::string (size - 256, 'x') + "\"/>\n  </VALUE>\n"));
         }},
    };
}

//==============================================================================
// The editor's value boxes: a long text typed into the level's box.
struct EditorRig
{
    std::unique_ptr<juce::AudioProcessor> processor{createPluginFilter()};
    std::unique_ptr<juce::AudioProcessorEditor> editor{processor->createEditor()};

    juce::Label& levelBox()
    {
        auto& knob = dynamic_cast<juce::Slider&> (*editor->getChildComponent (3));

        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return *label;

        throw std::runtime_error ("the level knob has no value box");
    }
};

Work typesIntoTheValueBox (const juce::String& text)
{
    auto rig = std::make_shared<EditorRig>();
    return [rig, text]
    {
        auto& box = rig->levelBox();
        box.showEditor();
        box.getCurrentTextEditor()->setText (text);
        box.hideEditor (false);
    };
}

std::vector<Row> editorRows()
{
    return {
        {"editor value box: a long number",
         "characters",
         64 << 10,
         [] (size_t size) { return typesIntoTheValueBox ("-6." + juce::String::repeatedString ("5", (int)size)); }},
        {"editor value box: a long word",
         "characters",
         64 << 10,
         [] (size_t size) { return typesIntoTheValueBox (juce::String::repeatedString ("x", (int)size)); }},
    };
}

class DoorScaling : public ::testing::TestWithParam<Row>
{
};

TEST_P (DoorScaling, FourTimesTheInputCostsAtMostEightTimesTheTime)
{
    tromvale::test::scaling::expectLinear (GetParam());
}

INSTANTIATE_TEST_SUITE_P (Vst3, DoorScaling, ::testing::ValuesIn (vst3Rows()), tromvale::test::scaling::testName);
INSTANTIATE_TEST_SUITE_P (ParameterText,
                          DoorScaling,
                          ::testing::ValuesIn (parameterTextRows()),
                          tromvale::test::scaling::testName);
INSTANTIATE_TEST_SUITE_P (Lv2, DoorScaling, ::testing::ValuesIn (lv2Rows()), tromvale::test::scaling::testName);
INSTANTIATE_TEST_SUITE_P (Settings,
                          DoorScaling,
                          ::testing::ValuesIn (settingsRows()),
                          tromvale::test::scaling::testName);
INSTANTIATE_TEST_SUITE_P (Editor, DoorScaling, ::testing::ValuesIn (editorRows()), tromvale::test::scaling::testName);
} // namespace
