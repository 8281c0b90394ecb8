#pragma once

// A host made of the VST3 SDK's interfaces alone, with no framework on the host side: the built
// module loaded as a Linux or a Windows host loads it, and instances created, connected and
// driven through IComponent, IAudioProcessor and IEditController. It builds cheaply in every
// configuration, the sanitizer builds and the Windows build included.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace tromvale::sdk
{
using Bytes = std::vector<unsigned char>;

// The parameter ID of MIDI controller 0 of channel 1: each channel's 130 controllers (128, then
// aftertouch and the pitch wheel) follow from there.
constexpr Steinberg::Vst::ParamID firstMidiControllerId = 0x6d636d00;

// The module binary under test: that of the installed Tromvale.vst3 that TROMVALE_TEST_VST3
// names (the package tests run the module tests on what a package installed), or else that of
// this build tree's: the binary for this platform inside the bundle.
std::string modulePathUnderTest();

// The module binary as a shared library, loaded for as long as the object lives (dlopen, or
// LoadLibrary on Windows), and not entered.
class Library
{
public:
    explicit Library (const std::string& path);
    ~Library();
    Library (const Library&) = delete;
    Library& operator= (const Library&) = delete;

    // Empty once the library is loaded; otherwise what failed.
    const std::string& error() const { return failure; }

    // The function that the library exports under that name, or null.
    template <typename Function> Function* function (const char* name) const
    {
        return reinterpret_cast<Function*> (symbol (name));
    }

    void* symbol (const char* name) const;
    void* nativeHandle() const { return handle; }

private:
    void* handle = nullptr;
    std::string failure;
};

// The module's entry and exit functions on this platform, as its hosts call them: ModuleEntry
// (given the library's handle) and ModuleExit on Linux, InitDll and ExitDll on Windows.
#if defined(_WIN32)
inline constexpr const char* entryName = "InitDll";
inline constexpr const char* exitName = "ExitDll";
#else
inline constexpr const char* entryName = "ModuleEntry";
inline constexpr const char* exitName = "ModuleExit";
#endif

// The module for as long as the object lives: loaded, entered and its factory taken from
// GetPluginFactory; released, left and unloaded after.
class Module
{
public:
    Module(); // the module at modulePathUnderTest()
    ~Module();
    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    // Empty once the factory is there; otherwise what failed.
    const std::string& error() const { return failure; }

    const Library& library() const { return binary; }
    Steinberg::IPluginFactory* factory() const { return pluginFactory; }

    // Releases the factory and calls the exit function, once; returns what it returned (false if
    // the module was never entered). The destructor does this if it has not been done.
    bool exit();

private:
    Library binary;
    bool entered = false;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
    std::string failure;
};

// One instance as a host creates it: the component and its controller from the factory, each
// initialised (with no host context) and connected to the other through its connection point,
// and the buses that ask to be active by default activated.
class Instance
{
public:
    explicit Instance (const Module& module);
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool isValid() const { return component != nullptr && processor != nullptr && controller != nullptr; }

    // IComponent::getState into a memory stream.
    Bytes getState();

    // IComponent::setState from a memory stream that reports its size, as hosts' streams do.
    Steinberg::tresult setState (const Bytes& stream);

    // IAudioProcessor::setupProcessing for real-time, 32-bit blocks of up to maxSamples.
    Steinberg::tresult setup (double sampleRate, Steinberg::int32 maxSamples);

    // Activates the component and starts processing; stop() does the reverse, in reverse order.
    void start();
    void stop();

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;

private:
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
};

// The SDK's interfaces are COM-style: objects are freed through release(), never through a
// pointer to the interface, which therefore has no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A host object that lives on the host's side for the calls it is handed to: it answers for its
// interface, and counts no references (the host owns it).
template <typename Interface> class HostObject : public Interface
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (interfaceId, Steinberg::FUnknown::iid) ||
            Steinberg::FUnknownPrivate::iidEqual (interfaceId, Interface::iid))
        {
            *object = this;
            return Steinberg::kResultOk;
        }

        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

// The events of one block.
class EventList final : public HostObject<Steinberg::Vst::IEventList>
{
public:
    void noteOn (Steinberg::int32 sampleOffset, Steinberg::int16 pitch, float velocity);
    void noteOff (Steinberg::int32 sampleOffset, Steinberg::int16 pitch);
    void clear() { events.clear(); }

    Steinberg::int32 PLUGIN_API getEventCount() override;
    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& event) override;
    Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& event) override;

private:
    std::vector<Steinberg::Vst::Event> events;
};

// The changes of one parameter in one block: points of sample offset and normalised value.
class ParameterQueue final : public HostObject<Steinberg::Vst::IParamValueQueue>
{
public:
    explicit ParameterQueue (Steinberg::Vst::ParamID parameter) : id (parameter) {}

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override;
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index,
                                            Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset,
                                            Steinberg::Vst::ParamValue value,
                                            Steinberg::int32& index) override;

private:
    Steinberg::Vst::ParamID id;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
};

// The parameter changes of one block.
class ParameterChanges final : public HostObject<Steinberg::Vst::IParameterChanges>
{
public:
    void add (Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value);
    void clear() { queues.clear(); }

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override;

private:
    std::deque<ParameterQueue> queues; // stable addresses
};

#pragma GCC diagnostic pop

// The host's side of IAudioProcessor::process for one stereo output bus: the output buffers for
// blocks of up to maxSamples, the input events and parameter changes, and room for the output
// parameter changes. prepare() points data at them all for a block of numSamples, with the
// outputs filled with NaN so that whatever process leaves unwritten shows; a test may then
// change data before it calls process.
class AudioBlock
{
public:
    explicit AudioBlock (Steinberg::int32 maxSamples);
    AudioBlock (const AudioBlock&) = delete;
    AudioBlock& operator= (const AudioBlock&) = delete;

    Steinberg::Vst::ProcessData& prepare (Steinberg::int32 numSamples);

    // prepare, then process; the events and changes are cleared after.
    Steinberg::tresult process (Steinberg::Vst::IAudioProcessor& processor, Steinberg::int32 numSamples);

    // Over the first numSamples of each output channel: every sample finite and within [-1, 1].
    bool isSane (Steinberg::int32 numSamples) const;
    float peak (Steinberg::int32 numSamples) const;

    Steinberg::Vst::ProcessData data{};
    EventList events;
    ParameterChanges changes;
    ParameterChanges outputChanges;

private:
    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;
    Steinberg::Vst::AudioBusBuffers output{};
};

// Asks an object for another of its interfaces; null if it has none.
template <typename Interface> Interface* query (Steinberg::FUnknown* object)
{
    void* result = nullptr;

    if (object == nullptr || object->queryInterface (Interface::iid, &result) != Steinberg::kResultOk)
        return nullptr;

    return static_cast<Interface*> (result);
}
} // namespace tromvale::sdk
