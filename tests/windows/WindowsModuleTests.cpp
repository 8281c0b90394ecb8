// The built Windows module as a Windows host sees it before any framework gets involved: loaded
// as a DLL, entered through InitDll, asked for its factory through GetPluginFactory and read
// through the SDK's own interfaces. (JUCE's view of it is in tests/host, built for Windows too.)
#include "HostedPlugin.h"
#include "NoteRender.h"
#include "support/ModuleUnderTest.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <array>
#include <cstring>

namespace tromvale::crosscheck
{
namespace
{
using Bytes = std::array<unsigned char, 16>;

// Class IDs in the SDK's COM-compatible layout on Windows.
constexpr Bytes componentId{0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 'B', 'r', 'i', 'v', 'T', 'r', 'v', 'l'};
constexpr Bytes controllerId{0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 'B', 'r', 'i', 'v', 'T', 'r', 'v', 'l'};

Bytes toBytes (const Steinberg::TUID id)
{
    Bytes bytes{};
    std::memcpy (bytes.data(), id, bytes.size());
    return bytes;
}

class ModuleFile : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (library.open (path)) << path; }

    template <typename Function> Function* entry (const char* name)
    {
        return reinterpret_cast<Function*> (library.getFunction (name));
    }

    const juce::String path = test::moduleUnderTest().getFullPathName();
    juce::DynamicLibrary library;
};

TEST_F (ModuleFile, EntryPointsReturnTrue)
{
    auto* initDll = entry<bool()> ("InitDll");
    auto* exitDll = entry<bool()> ("ExitDll");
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

    Steinberg::IPluginFactory* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo info{};
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "BRIV");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);

    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)),
               Steinberg::kResultOk);

    struct Expected
    {
        Bytes id;
        const char* category;
    };
    const Expected expected[] = {{componentId, "Audio Module Class"}, {controllerId, "Component Controller Class"}};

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
        // The SDK version is the one bundled with the framework the module is built with.
        EXPECT_STREQ (c.sdkVersion, kVstVersionString);
    }

    // The UTF-16 form: on Windows the SDK's 16-bit strings are wchar_t.
    Steinberg::IPluginFactory3* factory3 = nullptr;
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory3::iid, reinterpret_cast<void**> (&factory3)),
               Steinberg::kResultOk);
    const auto text = [] (const Steinberg::char16* s)
    { return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (s))); };
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE ("class " + std::to_string (i));
        Steinberg::PClassInfoW c{};
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &c), Steinberg::kResultOk);
        EXPECT_EQ (toBytes (c.cid), expected[i].id);
        EXPECT_STREQ (c.category, expected[i].category);
        EXPECT_EQ (text (c.name), "Tromvale");
        EXPECT_EQ (text (c.vendor), "BRIV");
        EXPECT_EQ (text (c.version), "1.0.0");
        EXPECT_EQ (text (c.sdkVersion), kVstVersionString);
        EXPECT_STREQ (c.subCategories, "Instrument|Synth");
    }

    factory3->release();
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
    ASSERT_EQ (factory->createInstance (reinterpret_cast<FIDString> (componentId.data()),
                                        Vst::IComponent::iid,
                                        reinterpret_cast<void**> (&component)),
               kResultOk);
    ASSERT_NE (component, nullptr);
    ASSERT_EQ (component->initialize (nullptr), kResultOk);

    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 0);
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 0);
    ASSERT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 1);
    Vst::BusInfo midi{};
    ASSERT_EQ (component->getBusInfo (Vst::kEvent, Vst::kInput, 0, midi), kResultOk);
    EXPECT_EQ (
        juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (midi.name))),
        "MIDI Input");
    EXPECT_EQ (midi.channelCount, 16);
    EXPECT_EQ (midi.busType, Vst::kMain);
    EXPECT_NE (midi.flags & Vst::BusInfo::kDefaultActive, 0u);

    Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)), kResultOk);
    EXPECT_EQ (processor->canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_NE (processor->canProcessSampleSize (Vst::kSample64), kResultTrue);
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, blockSize, sampleRate};
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    EXPECT_EQ (processor->getLatencySamples(), 0u);
    EXPECT_EQ (processor->getTailSamples(), 38400u); // 0.8 s at 48 kHz

    processor->release();
    component->terminate();
    component->release();
    factory->release();
}

} // namespace
} // namespace tromvale::crosscheck
