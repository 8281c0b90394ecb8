// The built Windows module as a Windows host sees it before any framework gets involved: loaded
// as a DLL, entered through InitDll, asked for its factory through GetPluginFactory and read
// through the SDK's own interfaces. (JUCE's view of it is in tests/host, built for Windows too.)
#include "HostedPlugin.h"
#include "NoteRender.h"
#include "support/FactoryExpectations.h"
#include "support/ModuleUnderTest.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

namespace tromvale::crosscheck
{
namespace
{
using test::factory::classes;
using test::factory::expectClass;

// Opens the DLL anew for each test and lets it go when the fixture is destroyed, so each test has
// to release its interface pointers before its body ends.
class ModuleFile : public ::testing::Test
{
protected:
    // If the DLL cannot be loaded, the fatal failure keeps the test body from running with no
    // library behind entry().
    void SetUp() override { ASSERT_TRUE (library.open (path)) << path; }

    // Gives null for an absent export, so callers assert before calling. The signature is taken on
    // the caller's word, as the export carries no type that could be checked.
    template <typename Function> Function* entry (const char* name)
    {
        return reinterpret_cast<Function*> (library.getFunction (name));
    }

    // Initialised when the fixture is constructed, before SetUp runs, and kept as a member so that
    // a failed open can report it.
    const juce::String path = test::moduleUnderTest().getFullPathName();
    juce::DynamicLibrary library;
};

TEST_F (ModuleFile, EntryPointsReturnTrue)
{
    // Called as a pair in the order a Windows host uses: InitDll after loading, ExitDll before
    // unloading.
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
    test::factory::expectFactoryInfo (info);

    Steinberg::IPluginFactory2* factory2 = nullptr;
    // Each successful query adds a reference, so the three factory pointers need three releases at
    // the end.
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)),
               Steinberg::kResultOk);
    // The UTF-16 form: on Windows the SDK's 16-bit strings are wchar_t.
    Steinberg::IPluginFactory3* factory3 = nullptr;
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory3::iid, reinterpret_cast<void**> (&factory3)),
               Steinberg::kResultOk);

    ASSERT_EQ (factory->countClasses(), 2);
    // The class index is also the index into the expectations. Each class is read through all
    // three generations of the info struct, which must agree with the same expected entry.
    for (int i = 0; i < 2; ++i)
    {
        Steinberg::PClassInfo info1{};
        ASSERT_EQ (factory->getClassInfo (i, &info1), Steinberg::kResultOk);
        expectClass (info1, i);

        Steinberg::PClassInfo2 info2{};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info2), Steinberg::kResultOk);
        expectClass (info2, i);

        // Zeroed before the call, like the structs above, so a field the factory leaves unset
        // reads as empty or 0 and not as stray memory.
        Steinberg::PClassInfoW infoW{};
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &infoW), Steinberg::kResultOk);
        expectClass (infoW, i);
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
    // Entry 0 has to be the audio component, since IComponent is requested from it. The ID is
    // passed as 16 raw bytes behind a char pointer, not as terminated text.
    ASSERT_EQ (factory->createInstance (reinterpret_cast<FIDString> (classes[0].bytes.data()),
                                        Vst::IComponent::iid,
                                        reinterpret_cast<void**> (&component)),
               kResultOk);
    ASSERT_NE (component, nullptr);
    // Comes before the bus queries because a VST3 component sets up its buses while initialising;
    // terminate() is its counterpart below.
    ASSERT_EQ (component->initialize (nullptr), kResultOk);

    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 0);
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 0);
    // An assertion, since the next call reads event bus 0.
    ASSERT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 1);
    Vst::BusInfo midi{};
    ASSERT_EQ (component->getBusInfo (Vst::kEvent, Vst::kInput, 0, midi), kResultOk);
    EXPECT_EQ (test::factory::text (midi.name), "MIDI Input");
    EXPECT_EQ (midi.channelCount, 16);
    EXPECT_EQ (midi.busType, Vst::kMain);
    EXPECT_NE (midi.flags & Vst::BusInfo::kDefaultActive, 0u);

    Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)), kResultOk);
    EXPECT_EQ (processor->canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_NE (processor->canProcessSampleSize (Vst::kSample64), kResultTrue);
    // Mode, sample format, largest block and rate, in the SDK's order. Rate and tail go together:
    // 0.8 * 48000 = 38400, so a new sampleRate needs a new expected tail.
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, blockSize, sampleRate};
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    EXPECT_EQ (processor->getLatencySamples(), 0u);
    EXPECT_EQ (processor->getTailSamples(), 38400u); // 0.8 s at 48 kHz

    // Releases the processor interface before the component is terminated, and the factory after
    // the object it created.
    processor->release();
    component->terminate();
    component->release();
    factory->release();
}

} // namespace
} // namespace tromvale::crosscheck
