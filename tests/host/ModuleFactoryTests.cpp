// The built module as a VST3 host sees it before any framework gets involved: loaded as a
// shared library (on Linux) or a DLL (on Windows, under Wine), entered, asked for its factory
// through GetPluginFactory and read through the SDK's own interfaces. The Windows build runs
// these tests on the Windows module.

#include "SdkHost.h"
#include "support/FactoryExpectations.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <array>
#include <cstring>
#include <string>

using namespace Steinberg;

namespace
{
// The export test opens this path itself, while the other tests load the module through the
// fixture.
const std::string modulePath = tromvale::sdk::modulePathUnderTest();

// The module, loaded and entered as a Linux host does for as long as the test runs.
class Module : public ::testing::Test
{
protected:
    // A failed assertion here skips the test body, so the tests can use factory() without checking
    // it.
    void SetUp() override { ASSERT_EQ (module.error(), ""); }

    void TearDown() override
    {
        // TearDown runs even after a failed SetUp, and then there may be no factory and nothing to
        // leave.
        if (factory() != nullptr)
        {
            EXPECT_TRUE (module.exit());
        }
    }

    IPluginFactory* factory() const { return module.factory(); }

    // The caller owns the returned reference and releases it. A missing interface is recorded as a
    // failure but does not stop the test, so callers assert the pointer before using it.
    template <typename Interface> Interface* query (FUnknown* object)
    {
        auto* result = tromvale::sdk::query<Interface> (object);
        EXPECT_NE (result, nullptr);
        return result;
    }

    // gtest makes a new fixture object for each test, so no test sees a module state left by
    // another.
    tromvale::sdk::Module module;
};

namespace factory = tromvale::test::factory;
using factory::bytesOf;
using factory::classes;
using factory::componentBytes;
using factory::controllerBytes;
using factory::ExpectedClass;
using factory::manufacturer;
using factory::plugin;

std::string utf8 (const char16* t)
{
    // Before "::" the lookup passes over functions, so factory means the namespace here and in the
    // tests, although the fixture has a method of that name.
    return factory::text (t);
}

FUID idOf (const ExpectedClass& c)
{
    // The two classes differ in their first two words at most; maker and plug-in words are shared.
    return FUID (c.firstWord, c.secondWord, manufacturer, plugin);
}
} // namespace

TEST (ModuleExports, OnlyTheEntryPoints)
{
    const tromvale::sdk::Library library (modulePath);
    ASSERT_EQ (library.error(), "");

#if defined(_WIN32)
    const char* const exported[] = {"GetPluginFactory", "InitDll", "ExitDll"};
    const char* const hidden[] = {"createPluginFilter", "ModuleEntry", "ModuleExit"};
#else
    const char* const exported[] = {"GetPluginFactory", "ModuleEntry", "ModuleExit"};
    const char* const hidden[] = {"createPluginFilter", "InitDll", "ExitDll", "_ZN4juce6String5emptyE"};
#endif

    for (const char* name : exported)
        EXPECT_NE (library.symbol (name), nullptr) << name;

    for (const char* name : hidden)
        EXPECT_EQ (library.symbol (name), nullptr) << name;
}

TEST (ModuleExports, EntryAndExitReturnTrue)
{
    tromvale::sdk::Module module;
    EXPECT_EQ (module.error(), ""); // the entry function returned true
    EXPECT_TRUE (module.exit());
}

TEST_F (Module, FactoryInfoNamesTheMakerAndUnicode)
{
    PFactoryInfo info{};
    ASSERT_EQ (factory()->getFactoryInfo (&info), kResultOk);
    factory::expectFactoryInfo (info);
}

TEST_F (Module, OffersTheComponentThenTheControllerInEveryForm)
{
    // The newer factory interfaces are reached through the first one, and each query takes a
    // reference that is given back at the end.
    auto* factory2 = query<IPluginFactory2> (factory());
    auto* factory3 = query<IPluginFactory3> (factory());
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    // The order is part of the contract: the tests below create the component from classes[0] and
    // the controller from classes[1].
    ASSERT_EQ (factory()->countClasses(), 2);

    for (int32 i = 0; i < 2; ++i)
    {
        PClassInfo info{};
        ASSERT_EQ (factory()->getClassInfo (i, &info), kResultOk);
        factory::expectClass (info, i);
        EXPECT_EQ (FUID::fromTUID (info.cid), idOf (classes[i]));

        // The same class is described by three structures, each with its own text fields, so each
        // is checked against the same expectations.
        PClassInfo2 info2{};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info2), kResultOk);
        factory::expectClass (info2, i);

        PClassInfoW infoW{};
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &infoW), kResultOk);
        factory::expectClass (infoW, i);
    }

    factory3->release();
    factory2->release();
}

TEST_F (Module, ClassIdsAreTheSdksLayoutOfTheFourWords)
{
    // What DECLARE_CLASS_IID makes of the same words on this platform.
    const TUID component = INLINE_UID (0xABCDEF01, 0x9182FAEB, manufacturer, plugin);
    const TUID controller = INLINE_UID (0xABCDEF01, 0x1234ABCD, manufacturer, plugin);
    // Without COM-compatible IDs the SDK lays out each word with its highest byte first, so
    // 0xABCDEF01 becomes AB CD EF 01. Hosts store these 16 bytes in projects, and any change to
    // them would make the plug-in a different one.
    EXPECT_EQ (bytesOf (component), componentBytes);
    EXPECT_EQ (bytesOf (controller), controllerBytes);

    uint32 words[4]{};
    // The way back: taking the ID apart must return the words it was made from, which catches a
    // swapped byte order.
    idOf (classes[0]).to4Int (words[0], words[1], words[2], words[3]);
    EXPECT_EQ (words[2], manufacturer);
    EXPECT_EQ (words[3], plugin);
}

TEST_F (Module, ASecondFactoryCallGivesAUsableFactory)
{
    auto* getFactory = module.library().function<IPluginFactory*()> ("GetPluginFactory");
    ASSERT_NE (getFactory, nullptr);
    auto* second = getFactory();
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->countClasses(), 2);
    second->release();

    // The first one still works after the second is released.
    EXPECT_EQ (factory()->countClasses(), 2);
}

TEST_F (Module, ComponentDeclaresItsBusesAndProcessing)
{
    Vst::IComponent* component = nullptr;
    // On success the pointer carries a reference that belongs to the test, which is released at
    // the end.
    ASSERT_EQ (factory()->createInstance (
                   idOf (classes[0]).toTUID(), Vst::IComponent::iid, reinterpret_cast<void**> (&component)),
               kResultOk);
    ASSERT_NE (component, nullptr);
    // A null host context is allowed here, and the component must be initialised before its buses
    // are asked for.
    ASSERT_EQ (component->initialize (nullptr), kResultOk);

    TUID controllerId{};
    // This is how a host finds the controller that goes with a component, so it must name the
    // second class of the factory.
    ASSERT_EQ (component->getControllerClassId (controllerId), kResultOk);
    EXPECT_EQ (bytesOf (controllerId), controllerBytes);

    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 0);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 0);
    ASSERT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    ASSERT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 1);

    Vst::BusInfo audio{};
    ASSERT_EQ (component->getBusInfo (Vst::kAudio, Vst::kOutput, 0, audio), kResultOk);
    EXPECT_EQ (utf8 (audio.name), "Output");
    EXPECT_EQ (audio.channelCount, 2);
    EXPECT_EQ (audio.busType, Vst::kMain);
    // A bus that is active by default is one a host may use without asking the user first. The
    // flag is tested as a bit because others may be set beside it.
    EXPECT_NE (audio.flags & Vst::BusInfo::kDefaultActive, 0u);

    Vst::BusInfo midi{};
    ASSERT_EQ (component->getBusInfo (Vst::kEvent, Vst::kInput, 0, midi), kResultOk);
    EXPECT_EQ (utf8 (midi.name), "MIDI Input");
    // One channel for each of the 16 MIDI channels.
    EXPECT_EQ (midi.channelCount, 16);
    EXPECT_EQ (midi.busType, Vst::kMain);
    EXPECT_NE (midi.flags & Vst::BusInfo::kDefaultActive, 0u);

    auto* processor = query<Vst::IAudioProcessor> (component);
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->canProcessSampleSize (Vst::kSample32), kResultTrue);
    // Compared with kResultTrue and not with one particular refusal, since any other code tells
    // the host no.
    EXPECT_NE (processor->canProcessSampleSize (Vst::kSample64), kResultTrue);
    EXPECT_EQ (processor->getLatencySamples(), 0u);

    // The tail is 0.8 s at whatever rate was set up: 0.8 x 44100 = 35280 and 0.8 x 22050 = 17640
    // samples.
    for (const auto& [rate, tail] :
         {std::pair{48000.0, 38400u}, std::pair{44100.0, 35280u}, std::pair{22050.0, 17640u}})
    {
        // The rate reaches the processor through this call, so it has to come before the tail is
        // read.
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 512, rate};
        ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
        EXPECT_EQ (processor->getTailSamples(), tail) << rate;
    }

    // Mono and stereo outputs only, and never an input.
    Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono, stereo = Vst::SpeakerArr::kStereo,
                            surround = Vst::SpeakerArr::k51;
    // Starts with mono, which differs from the default stereo, so that reading it back shows a
    // real change.
    EXPECT_EQ (processor->setBusArrangements (nullptr, 0, &mono, 1), kResultTrue);
    Vst::SpeakerArrangement current = 0;
    ASSERT_EQ (processor->getBusArrangement (Vst::kOutput, 0, current), kResultOk);
    EXPECT_EQ (current, Vst::SpeakerArr::kMono);

    // A refused request leaves the bus at the closest arrangement it supports, as the SDK asks.
    EXPECT_EQ (processor->setBusArrangements (nullptr, 0, &surround, 1), kResultFalse);
    ASSERT_EQ (processor->getBusArrangement (Vst::kOutput, 0, current), kResultOk);
    EXPECT_TRUE (current == Vst::SpeakerArr::kMono || current == Vst::SpeakerArr::kStereo) << current;

    // An input bus is never added. (The framework answers this request with kResultTrue, its
    // "false" converted to a result code, but changes nothing.)
    processor->setBusArrangements (nullptr, 0, &mono, 1);
    processor->setBusArrangements (&stereo, 1, &stereo, 1);
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 0);
    ASSERT_EQ (processor->getBusArrangement (Vst::kOutput, 0, current), kResultOk);
    EXPECT_EQ (current, Vst::SpeakerArr::kMono);

    // Stereo must still be possible after the refused requests.
    EXPECT_EQ (processor->setBusArrangements (nullptr, 0, &stereo, 1), kResultTrue);
    ASSERT_EQ (processor->getBusArrangement (Vst::kOutput, 0, current), kResultOk);
    EXPECT_EQ (current, Vst::SpeakerArr::kStereo);

    // The interfaces are given back before the component ends, and terminate() comes before the
    // last release, as the SDK's life cycle requires.
    processor->release();
    EXPECT_EQ (component->terminate(), kResultOk);
    component->release();
}

TEST_F (Module, ControllerConnectedToItsComponentPresentsTheParameters)
{
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    ASSERT_EQ (factory()->createInstance (
                   idOf (classes[0]).toTUID(), Vst::IComponent::iid, reinterpret_cast<void**> (&component)),
               kResultOk);
    ASSERT_EQ (factory()->createInstance (
                   idOf (classes[1]).toTUID(), Vst::IEditController::iid, reinterpret_cast<void**> (&controller)),
               kResultOk);
    // Both objects are initialised before they are connected.
    ASSERT_EQ (component->initialize (nullptr), kResultOk);
    ASSERT_EQ (controller->initialize (nullptr), kResultOk);

    // As hosts do: the two classes meet through their connection points.
    auto* componentPoint = query<Vst::IConnectionPoint> (component);
    auto* controllerPoint = query<Vst::IConnectionPoint> (controller);
    ASSERT_NE (componentPoint, nullptr);
    ASSERT_NE (controllerPoint, nullptr);
    // Each side gets the other's point, so the link is made in both directions and has to be
    // undone in both.
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);

    // Five parameters, the bypass switch and 16 x 130 MIDI controllers.
    ASSERT_EQ (controller->getParameterCount(), 6 + 16 * 130);

    for (int32 i = 0; i < 5; ++i)
    {
        Vst::ParameterInfo info{};
        ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);
        // Equality, not a bit test: a parameter that was also hidden, read-only or a program
        // change would fail.
        EXPECT_EQ (info.flags, Vst::ParameterInfo::kCanAutomate) << i;
        EXPECT_EQ (info.unitId, Vst::kRootUnitId) << i;
    }

    Vst::ParameterInfo bypass{};
    ASSERT_EQ (controller->getParameterInfo (5, bypass), kResultOk);
    EXPECT_EQ (bypass.id, 0x62797073u);
    EXPECT_EQ (utf8 (bypass.title), "Bypass");
    // One step means two states, so hosts show a switch.
    EXPECT_EQ (bypass.stepCount, 1);
    EXPECT_EQ (bypass.defaultNormalizedValue, 0.0);
    EXPECT_EQ (bypass.flags, Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass);

    Vst::ParameterInfo lastController{};
    // Index 2085, the last one. Its ID lies 130 x 15 + 129 = 2079 above the first controller's,
    // which ties the order of the list to the numbering of the IDs.
    ASSERT_EQ (controller->getParameterInfo (6 + 16 * 130 - 1, lastController), kResultOk);
    EXPECT_EQ (lastController.id, tromvale::sdk::firstMidiControllerId + 130u * 15u + 129u);
    EXPECT_EQ (utf8 (lastController.title), "MIDI CC 15|129");

    // One unit, which refers to one program list holding the single unnamed program.
    auto* units = query<Vst::IUnitInfo> (controller);
    ASSERT_NE (units, nullptr);
    ASSERT_EQ (units->getUnitCount(), 1);
    Vst::UnitInfo unit{};
    ASSERT_EQ (units->getUnitInfo (0, unit), kResultOk);
    EXPECT_EQ (unit.id, Vst::kRootUnitId);
    EXPECT_EQ (unit.parentUnitId, Vst::kNoParentUnitId);
    EXPECT_EQ (utf8 (unit.name), "Root Unit");
    // Must equal the ID of the list read below, as this number is how a host gets from the unit to
    // its programs.
    EXPECT_EQ (unit.programListId, 0x70727374);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo programs{};
    ASSERT_EQ (units->getProgramListInfo (0, programs), kResultOk);
    EXPECT_EQ (programs.id, 0x70727374);
    EXPECT_EQ (utf8 (programs.name), "Factory Presets");
    EXPECT_EQ (programs.programCount, 1);
    Vst::String128 programName{};
    // Programs are addressed by list ID and index, so the ID just read is passed on here.
    ASSERT_EQ (units->getProgramName (programs.id, 0, programName), kResultOk);
    EXPECT_EQ (utf8 (programName), "");
    units->release();

    // Taken down in reverse: first the connections, then the points, then terminate() and the last
    // references. Neither object may be left holding a partner that is already gone.
    componentPoint->disconnect (controllerPoint);
    controllerPoint->disconnect (componentPoint);
    componentPoint->release();
    controllerPoint->release();
    EXPECT_EQ (controller->terminate(), kResultOk);
    EXPECT_EQ (component->terminate(), kResultOk);
    controller->release();
    component->release();
}
