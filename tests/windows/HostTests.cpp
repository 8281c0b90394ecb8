// The built Windows module as a host sees it: the module's entry points and factory, then the
// plug-in loaded through JUCE's VST3 hosting (parameters, buses, state, sound and editor).
#include "HostTests.h"
#include "HostedPlugin.h"
#include "NoteRender.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <array>
#include <cstring>

namespace tromvale::crosscheck
{
namespace
{
using Bytes = std::array<unsigned char, 16>;

// Class IDs in the SDK's COM-compatible layout on Windows.
constexpr Bytes componentId{0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 'B', 'r', 'i', 'v', 'T', 'r', 'v', 'l'};
// Differs from componentId in bytes 4 to 7 alone, so the factory test tells the two classes apart
// by those four bytes.
constexpr Bytes controllerId{0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 'B', 'r', 'i', 'v', 'T', 'r', 'v', 'l'};

// A TUID parameter decays to a pointer, so the length comes from the array and not from sizeof
// (id). Copying into unsigned bytes lets values above 0x7F compare equal to the constants above,
// and std::array supplies the operator== that EXPECT_EQ needs.
Bytes toBytes (const Steinberg::TUID id)
{
    Bytes bytes{};
    std::memcpy (bytes.data(), id, bytes.size());
    return bytes;
}

// JUCE's default VST3 parameter ID for a parameter ID string.
juce::uint32 vst3ParamId (const char* id)
{
    // Unsigned arithmetic, so long IDs wrap modulo 2^32 instead of overflowing. For "ab" the hash
    // goes 0, 97, then 97 * 31 + 98 = 3105. An empty string gives 0.
    juce::uint32 hash = 0;
    for (const char* c = id; *c != 0; ++c)
        hash = hash * 31 + (juce::uint32) (unsigned char)*c;
    // Clears the top bit, because VST3 reserves parameter IDs from 0x80000000 upwards for the
    // host.
    return hash & 0x7fffffff;
}

// GoogleTest builds a new fixture object for each test, so the DLL is opened in SetUp and let go
// when the fixture is destroyed. Interface pointers taken from the module must be released inside
// the test body, while its code is still loaded.
class ModuleFile : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on an open
    // library.
    void SetUp() override
    {
        ASSERT_TRUE (library.open (modulePath().getFullPathName())) << modulePath().getFullPathName();
    }

    // Looks an export up by its undecorated name and gives null if it is absent. The cast is
    // unchecked: the Function type written by the caller has to match the export's real signature.
    template <typename Function> Function* entry (const char* name)
    {
        return reinterpret_cast<Function*> (library.getFunction (name));
    }

    juce::DynamicLibrary library;
};

TEST_F (ModuleFile, EntryPointsReturnTrue)
{
    auto* initDll = entry<bool()> ("InitDll");
    auto* exitDll = entry<bool()> ("ExitDll");
    // Both pointers are asserted before either call, since a missing export would otherwise be
    // called through null.
    ASSERT_NE (initDll, nullptr);
    ASSERT_NE (exitDll, nullptr);
    EXPECT_TRUE (initDll());
    EXPECT_TRUE (exitDll());
}

TEST_F (ModuleFile, FactoryOffersTheComponentAndTheController)
{
    using GetFactory = Steinberg::IPluginFactory*();
    auto* getFactory = entry<GetFactory> ("GetPluginFactory");
    ASSERT_NE (getFactory, nullptr);

    // The factory comes back with a reference that belongs to the caller, which the last release()
    // of the test gives up.
    Steinberg::IPluginFactory* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo info{};
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "BRIV");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);

    Steinberg::IPluginFactory2* factory2 = nullptr;
    // A successful queryInterface adds a reference of its own, so factory2 and factory are
    // released separately even if one object stands behind both.
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)),
               Steinberg::kResultOk);

    struct Expected
    {
        Bytes id;
        const char* category;
    };
    // The order matters: the index used here is also the class index passed to the factory, so the
    // component must be class 0 and the controller class 1.
    const Expected expected[] = {{componentId, "Audio Module Class"}, {controllerId, "Component Controller Class"}};

    // Asserted rather than expected, because the loop below asks for exactly the indices 0 and 1.
    ASSERT_EQ (factory->countClasses(), 2);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE ("class " + std::to_string (i));
        Steinberg::PClassInfo2 c{};
        ASSERT_EQ (factory2->getClassInfo2 (i, &c), Steinberg::kResultOk);
        EXPECT_EQ (toBytes (c.cid), expected[i].id);
        EXPECT_EQ (c.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_STREQ (c.category, expected[i].category);
        EXPECT_STREQ (c.name, "Tromvale");
        EXPECT_EQ (c.classFlags, 2u);
        EXPECT_STREQ (c.subCategories, "Instrument|Synth");
        EXPECT_STREQ (c.vendor, "BRIV");
        EXPECT_STREQ (c.version, "1.0.0");
        EXPECT_STREQ (c.sdkVersion, "VST 3.7.2");
    }

    factory2->release();
    factory->release();
}

// The audio component as the SDK's interfaces show it, below JUCE's hosting layer.
TEST_F (ModuleFile, ComponentBusesAndProcessing)
{
    using namespace Steinberg;
    using GetFactory = IPluginFactory*();
    auto* getFactory = entry<GetFactory> ("GetPluginFactory");
    ASSERT_NE (getFactory, nullptr);
    IPluginFactory* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    Vst::IComponent* component = nullptr;
    // FIDString is a char pointer, but what it points at here is the raw 16-byte class ID and not
    // terminated text, hence the cast from the byte array.
    ASSERT_EQ (factory->createInstance (reinterpret_cast<FIDString> (componentId.data()),
                                        Vst::IComponent::iid,
                                        reinterpret_cast<void**> (&component)),
               kResultOk);
    ASSERT_NE (component, nullptr);
    // Has to come before the bus queries, as a VST3 component sets up its buses during
    // initialize(). The null argument means that no host context is offered.
    ASSERT_EQ (component->initialize (nullptr), kResultOk);

    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 0);
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 0);
    // Fatal on a mismatch, unlike the counts above, because bus 0 is read next.
    ASSERT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 1);
    Vst::BusInfo midi{};
    ASSERT_EQ (component->getBusInfo (Vst::kEvent, Vst::kInput, 0, midi), kResultOk);
    // The name is a 16-bit string in the SDK's character type. It is reinterpreted as JUCE's
    // UTF-16 type so that it can be compared with a plain literal.
    EXPECT_EQ (
        juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (midi.name))),
        "MIDI Input");
    EXPECT_EQ (midi.channelCount, 16);
    EXPECT_EQ (midi.busType, Vst::kMain);
    // Tests the one bit, so further flags on the bus do not fail the test.
    EXPECT_NE (midi.flags & Vst::BusInfo::kDefaultActive, 0u);

    Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)), kResultOk);
    EXPECT_EQ (processor->canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_NE (processor->canProcessSampleSize (Vst::kSample64), kResultTrue);
    // The fields are process mode, sample format, largest block and sample rate, in that order.
    // The tail expected below depends on this rate: 0.8 * 48000 = 38400 samples.
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, blockSize, sampleRate};
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    EXPECT_EQ (processor->getLatencySamples(), 0u);
    EXPECT_EQ (processor->getTailSamples(), 38400u); // 0.8 s at 48 kHz

    // Taken down in reverse: the processor interface first, then terminate() to pair with
    // initialize(), then the component's own reference, and the factory last.
    processor->release();
    component->terminate();
    component->release();
    factory->release();
}

// Loads a new plug-in instance for each test, so a bypass or parameter value set by one test
// cannot leak into the next.
class HostedModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = load();
        ASSERT_NE (plugin, nullptr);
    }

    // Static and separate from SetUp so that the state test can create a second instance. It uses
    // EXPECT because GoogleTest's fatal assertions need a function returning void; on failure it
    // returns null, which the callers assert against.
    static std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = host::loadInstrument (modulePath(), sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // Returns the first parameter with that exact name, or null. The 100 is the longest name asked
    // for, so longer names could be cut and would not match.
    juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F (HostedModule, ParametersInOrderThenBypassAndNoProgram)
{
    struct Expected
    {
        const char* name;
        const char* id;
        float defaultValue; // normalised
    };
    // Defaults are mapped to 0..1 as (value - minimum) / span, with a square root for the two
    // times. Attack: (24 - 5) / 175 = 0.1086, whose root is about 0.3295. Release: (150 - 30) /
    // 770 = 0.1558, root about 0.3948. Level: 24 / 36 = 0.6667, with no root.
    const Expected expected[] = {
        {"Brilliance", "brightness", 0.6f},
        {"Attack (ms)", "attack", std::pow ((24.0f - 5.0f) / 175.0f, 0.5f)},
        {"Release (ms)", "release", std::pow ((150.0f - 30.0f) / 770.0f, 0.5f)},
        {"Level (dB)", "level", 24.0f / 36.0f},
        {"Trumpet ensemble", "ensemble", 0.0f},
    };

    const auto& params = plugin->getParameters();
    // A lower bound, not an exact count: five named parameters plus bypass at index 5, with room
    // for others after them.
    ASSERT_GE (params.size(), 6);
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        // The base parameter type has no ID; getParameterID() comes with the hosted type, so the
        // cast must succeed first.
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (100), expected[i].name);
        // The host reports the numeric VST3 ID as decimal text, so the hash is turned into a
        // string the same way.
        EXPECT_EQ (p->getParameterID(), juce::String (vst3ParamId (expected[i].id)));
        EXPECT_NEAR (p->getDefaultValue(), expected[i].defaultValue, 1e-4);
        EXPECT_TRUE (p->isAutomatable());
    }

    auto* bypass = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[5]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (bypass->getParameterID(), juce::String (0x62797073u));
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
    // Must be the same object, since the bypass and state tests reach the parameter through
    // getBypassParameter() and not by index.
    EXPECT_EQ (plugin->getBypassParameter(), bypass);

    for (auto* p : params)
        EXPECT_NE (p->getName (100), "Program");
}

TEST_F (HostedModule, StereoOrMonoOutputOnly)
{
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());

    struct Case
    {
        juce::AudioChannelSet output;
        bool accepted;
    };
    // The input list of each layout stays empty, matching a plug-in with no input bus, so the
    // result depends on the output set alone.
    for (const auto& c : {Case{juce::AudioChannelSet::mono(), true},
                          Case{juce::AudioChannelSet::stereo(), true},
                          Case{juce::AudioChannelSet::create5point1(), false}})
    {
        SCOPED_TRACE (c.output.getDescription().toStdString());
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.output);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted);
    }

    // Stereo output by itself was accepted above, so a refusal here comes from the added input
    // bus.
    juce::AudioProcessor::BusesLayout withInput;
    withInput.inputBuses.add (juce::AudioChannelSet::stereo());
    withInput.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (withInput));

    juce::AudioProcessor::BusesLayout mono;
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // Unlike the checks above, this applies the layout, and the channel count then shows that it
    // took effect.
    ASSERT_TRUE (plugin->setBusesLayout (mono));
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 1);
}

// The component's stream inside JUCE's host-side state: base64 in the "IComponent" element.
juce::MemoryBlock componentStream (const juce::MemoryBlock& hostState)
{
    // Stays empty if the state is not in JUCE's binary XML form or has no such element; the
    // caller's size check then fails before a byte is read.
    juce::MemoryBlock stream;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            stream.fromBase64Encoding (component->getAllSubText());
    return stream;
}

TEST_F (HostedModule, StateKeepsBypassInTheTrailerAndRestoresBoth)
{
    auto* brilliance = parameterNamed (*plugin, "Brilliance");
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (brilliance, nullptr);
    ASSERT_NE (bypass, nullptr);
    // Both values differ from their defaults (0.6 and 0), so an instance that ignored the state
    // could not pass the checks at the end.
    brilliance->setValueNotifyingHost (0.25f);
    bypass->setValueNotifyingHost (1.0f);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    const auto stream = componentStream (state);
    const juce::String tag ("JUCEPrivateData");
    // The smallest layout is 9 bytes for magic, length and terminator, 8 zeros, an 8-byte length
    // and the 15-character tag, 40 in all. The check keeps the fixed offsets from both ends inside
    // the stream.
    ASSERT_GT (stream.getSize(), 9 + 8 + 8 + (size_t)tag.length());
    const auto* bytes = static_cast<const char*> (stream.getData());
    const auto size = stream.getSize();

    // The processor's block first: magic, XML length, XML, zero byte.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    const auto xmlLength = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The sum leaves out the XML's zero byte; the strict comparison makes room for it.
    ASSERT_LT (8 + xmlLength + 8 + 8 + (size_t)tag.length(), size);
    const juce::String xml (juce::CharPointer_UTF8 (bytes + 8), xmlLength);
    EXPECT_TRUE (xml.startsWith ("<?xml")) << xml;
    EXPECT_TRUE (xml.contains ("brightness")) << xml;
    // Bypass belongs to the private tree in the trailer, so the processor's own XML must not carry
    // it as well.
    EXPECT_FALSE (xml.containsIgnoreCase ("bypass")) << xml;
    EXPECT_EQ (bytes[8 + xmlLength], 0);

    // Then eight zero bytes, the private tree, its 64-bit length and the tag.
    const char zeros[8]{};
    EXPECT_EQ (std::memcmp (bytes + 9 + xmlLength, zeros, 8), 0);
    EXPECT_EQ (juce::String (bytes + size - (size_t)tag.length(), (size_t)tag.length()), tag);
    // The trailer is read from the back: the tag ends the stream and the tree's length sits in the
    // 8 bytes before it.
    const auto treeLength = (size_t)juce::ByteOrder::littleEndianInt64 (bytes + size - (size_t)tag.length() - 8);
    const auto treeStart = 9 + xmlLength + 8;
    // The parts must add up to the whole stream with no gap or overlap, which also keeps
    // readFromData within bounds. With 300 bytes of XML the tree starts at 317; with a tree of 40
    // bytes the size is 317 + 40 + 8 + 15 = 380.
    ASSERT_EQ (treeStart + treeLength + 8 + (size_t)tag.length(), size);
    const auto tree = juce::ValueTree::readFromData (bytes + treeStart, treeLength);
    EXPECT_EQ (tree.getType().toString(), "JUCEPrivateData");
    EXPECT_TRUE ((bool)tree.getProperty ("Bypass"));

    // A second instance starts from the defaults, so the values checked below have to come from
    // the saved state.
    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int)state.getSize());
    EXPECT_NEAR (parameterNamed (*restored, "Brilliance")->getValue(), 0.25f, 1e-6);
    ASSERT_NE (restored->getBypassParameter(), nullptr);
    EXPECT_GE (restored->getBypassParameter()->getValue(), 0.5f);
}

TEST_F (HostedModule, NoteMatchesTheLinuxRender)
{
    juce::AudioBuffer<float> expected;
    ASSERT_TRUE (readRender (referenceRender(), expected)) << referenceRender().getFullPathName();

    const auto actual = renderNote (*plugin);
    // Equal dimensions are asserted first because the loops index both buffers with the sizes of
    // actual.
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

    float peak = 0.0f;
    for (int c = 0; c < actual.getNumChannels(); ++c)
    {
        peak = std::max (peak, actual.getMagnitude (c, 0, actual.getNumSamples()));
        for (int i = 0; i < actual.getNumSamples(); ++i)
            ASSERT_NEAR (actual.getSample (c, i), expected.getSample (c, i), 1e-6)
                << "channel " << c << ", sample " << i;
    }
    EXPECT_GT (peak, 0.01f); // a note, not silence on both sides
}

TEST_F (HostedModule, BypassedNoteIsSilent)
{
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    // Set before renderNote, so bypass is requested before the first block and the note-on. The
    // output must then be exactly zero, with no tolerance.
    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
    const auto audio = renderNote (*plugin);
    for (int c = 0; c < audio.getNumChannels(); ++c)
        EXPECT_EQ (audio.getMagnitude (c, 0, audio.getNumSamples()), 0.0f);
}

TEST_F (HostedModule, EditorOpensAt620By370)
{
    ASSERT_TRUE (plugin->hasEditor());
    // createEditorIfNeeded() hands over a raw pointer that the caller must delete, and the editor
    // has to go before the plug-in it belongs to.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    editor->addToDesktop (0);
    editor->setVisible (true);
    // The plug-in's view is attached and sized through window messages, so the loop runs for 300
    // ms before the size is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    EXPECT_EQ (editor->getWidth(), 620);
    EXPECT_EQ (editor->getHeight(), 370);

    editor->setVisible (false);
    editor->removeFromDesktop();
    editor.reset();
    // Lets messages left over from closing the window be handled while the plug-in is still
    // loaded.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
} // namespace
} // namespace tromvale::crosscheck
