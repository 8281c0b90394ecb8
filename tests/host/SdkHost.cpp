#include "SdkHost.h"

#include <public.sdk/source/common/memorystream.h>

#include "Win32.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <tuple>

namespace tromvale::sdk
{
using namespace Steinberg;

// The SDK's interfaces are COM-style: objects are freed through release(), never through a
// pointer to the interface, which therefore has no virtual destructor.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace
{
// The SDK's memory stream, which also answers for ISizeableStream.
class SizedStream final : public MemoryStream, public ISizeableStream
{
public:
    using MemoryStream::MemoryStream;

    tresult PLUGIN_API queryInterface (const TUID interfaceId, void** object) override
    {
        if (FUnknownPrivate::iidEqual (interfaceId, ISizeableStream::iid))
        {
            // A successful query hands the caller a reference of its own. The cast matters, as the
            // ISizeableStream base lies at another address than the MemoryStream one.
            addRef();
            *object = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }

        return MemoryStream::queryInterface (interfaceId, object);
    }

    // Both bases declare these two; forwarding to MemoryStream keeps one count, whichever
    // interface a caller holds.
    uint32 PLUGIN_API addRef() override { return MemoryStream::addRef(); }
    uint32 PLUGIN_API release() override { return MemoryStream::release(); }

    tresult PLUGIN_API getStreamSize (int64& streamSize) override
    {
        streamSize = getSize();
        return kResultOk;
    }

    tresult PLUGIN_API setStreamSize (int64 streamSize) override
    {
        setSize (streamSize);
        return kResultOk;
    }
};

// The ID of the first class of the category (kVstAudioEffectClass, ...), as hosts find it.
bool findClass (IPluginFactory* factory, const char* category, TUID id)
{
    // A module that failed to load has no factory; create() then returns null and the Instance is
    // invalid.
    if (factory == nullptr)
        return false;

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info{};

        if (factory->getClassInfo (i, &info) == kResultOk && std::string (info.category) == category)
        {
            // id is a plain pointer here, so the length of the copy comes from info.cid.
            std::copy (std::begin (info.cid), std::end (info.cid), id);
            return true;
        }
    }

    return false;
}

// Null if no class fits or the factory refuses; otherwise the caller owns the reference that
// createInstance gave.
template <typename Interface> Interface* create (const Module& module, const char* category)
{
    TUID id{};
    void* object = nullptr;

    if (!findClass (module.factory(), category, id) ||
        module.factory()->createInstance (id, Interface::iid, &object) != kResultOk)
        return nullptr;

    return static_cast<Interface*> (object);
}

// Nulls the caller's own pointer, so releasing the same member twice does nothing; the destructors
// rely on this.
template <typename Interface> void release (Interface*& object)
{
    if (object != nullptr)
        object->release();

    object = nullptr;
}
} // namespace

std::string modulePathUnderTest()
{
    const char* installed = std::getenv ("TROMVALE_TEST_VST3");
    const std::string given = installed != nullptr && *installed != '\0' ? installed : TROMVALE_BUILT_VST3;
#if defined(_WIN32)
    // On Windows both name the DLL inside the bundle, as for JUCE's hosting (ModuleUnderTest.h).
    auto path = given;
    std::replace (path.begin(), path.end(), '/', '\\');
    return path;
#else
    return given + "/Contents/x86_64-linux/Tromvale.so";
#endif
}

#if defined(_WIN32)
Library::Library (const std::string& path) : handle (LoadLibraryA (path.c_str()))
{
    if (handle == nullptr)
        failure = "LoadLibrary failed with error " + std::to_string (GetLastError()) + ": " + path;
}

Library::~Library()
{
    if (handle != nullptr)
        FreeLibrary (static_cast<HMODULE> (handle));
}

void* Library::symbol (const char* name) const
{
    return handle != nullptr ? reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name)) : nullptr;
}
#else
Library::Library (const std::string& path) : handle (dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    if (handle == nullptr)
        failure = dlerror();
}

Library::~Library()
{
    if (handle != nullptr)
        dlclose (handle);
}

void* Library::symbol (const char* name) const
{
    return handle != nullptr ? dlsym (handle, name) : nullptr;
}
#endif

Module::Module() : binary (modulePathUnderTest())
{
    if (!binary.error().empty())
    {
        failure = binary.error();
        return;
    }

    auto* getFactory = binary.function<IPluginFactory*()> ("GetPluginFactory");
#if defined(_WIN32)
    auto* entry = binary.function<bool()> (entryName);
#else
    auto* entry = binary.function<bool (void*)> (entryName);
#endif

    if (entry == nullptr || getFactory == nullptr)
    {
        failure = std::string ("no ") + entryName + " or GetPluginFactory in " + modulePathUnderTest();
        return;
    }

#if defined(_WIN32)
    entered = entry();
#else
    entered = entry (binary.nativeHandle());
#endif
    pluginFactory = entered ? getFactory() : nullptr;

    if (pluginFactory == nullptr)
        failure = entered ? "GetPluginFactory returned null" : std::string (entryName) + " returned false";
}

Module::~Module()
{
    exit();
}

bool Module::exit()
{
    release (pluginFactory);

    if (!entered)
        return false;

    entered = false;
    auto* leave = binary.function<bool()> (exitName);
    return leave != nullptr && leave();
}

// Members are initialised in the order of their declaration, so component is set before processor
// is queried from it. The query adds a reference, which is why processor is released separately.
Instance::Instance (const Module& module)
    : component (create<Vst::IComponent> (module, kVstAudioEffectClass)),
      processor (query<Vst::IAudioProcessor> (component)),
      controller (create<Vst::IEditController> (module, kVstComponentControllerClass))
{
    // The chain stops at the first failure: nothing is initialised unless all three interfaces
    // exist, and the controller only after the component.
    if (!isValid() || component->initialize (nullptr) != kResultOk || controller->initialize (nullptr) != kResultOk)
    {
        // Nulls processor, which turns isValid() false and so reports the failed initialisation.
        release (processor);
        return;
    }

    componentPoint = query<Vst::IConnectionPoint> (component);
    controllerPoint = query<Vst::IConnectionPoint> (controller);

    // The two are connected in both directions or not at all.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }

    // Hosts activate the buses that ask to be active by default.
    for (const auto type : {Vst::kAudio, Vst::kEvent})
        for (const auto direction : {Vst::kInput, Vst::kOutput})
            for (int32 i = 0; i < component->getBusCount (type, direction); ++i)
            {
                Vst::BusInfo info{};

                if (component->getBusInfo (type, direction, i, info) == kResultOk &&
                    (info.flags & Vst::BusInfo::kDefaultActive) != 0)
                    component->activateBus (type, direction, i, true);
            }
}

// The link is undone first, then the extra interfaces go; terminate() needs objects that are still
// referenced, so the last references go after it.
Instance::~Instance()
{
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }

    release (componentPoint);
    release (controllerPoint);
    release (processor);

    if (controller != nullptr)
        controller->terminate();

    if (component != nullptr)
        component->terminate();

    release (controller);
    release (component);
}

Bytes Instance::getState()
{
    SizedStream stream;

    // A failed save gives an empty vector, just as a state of no bytes would.
    if (component->getState (&stream) != kResultOk)
        return {};

    const auto* data = reinterpret_cast<const unsigned char*> (stream.getData());
    return Bytes (data, data + stream.getSize());
}

tresult Instance::setState (const Bytes& bytes)
{
    // The stream works on the vector's own memory without owning it, so bytes must stay alive and
    // unchanged in size during the call.
    SizedStream stream (const_cast<unsigned char*> (bytes.data()), (TSize)bytes.size());
    return component->setState (&stream);
}

tresult Instance::setup (double sampleRate, int32 maxSamples)
{
    // VST3 expects this while the component is inactive, hence before start().
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, maxSamples, sampleRate};
    return processor->setupProcessing (setup);
}

void Instance::start()
{
    component->setActive (true);
    processor->setProcessing (true);
}

void Instance::stop()
{
    processor->setProcessing (false);
    component->setActive (false);
}

void EventList::noteOn (int32 sampleOffset, int16 pitch, float velocity)
{
    Vst::Event event{};
    event.type = Vst::Event::kNoteOnEvent;
    event.sampleOffset = sampleOffset;
    // Channel 0, no detuning and no known length. The note ID -1 means none, so a note-off can
    // only name its note by channel and pitch.
    event.noteOn = {0, pitch, 0.0f, velocity, 0, -1};
    events.push_back (event);
}

void EventList::noteOff (int32 sampleOffset, int16 pitch)
{
    Vst::Event event{};
    event.type = Vst::Event::kNoteOffEvent;
    event.sampleOffset = sampleOffset;
    event.noteOff = {0, pitch, 0.0f, -1, 0.0f};
    events.push_back (event);
}

int32 PLUGIN_API EventList::getEventCount()
{
    return (int32)events.size();
}

tresult PLUGIN_API EventList::getEvent (int32 index, Vst::Event& event)
{
    if (index < 0 || index >= getEventCount())
        return kInvalidArgument;

    event = events[(size_t)index];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent (Vst::Event& event)
{
    events.push_back (event);
    return kResultOk;
}

int32 PLUGIN_API ParameterQueue::getPointCount()
{
    return (int32)points.size();
}

tresult PLUGIN_API ParameterQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kInvalidArgument;

    std::tie (sampleOffset, value) = points[(size_t)index];
    return kResultTrue;
}

tresult PLUGIN_API ParameterQueue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // The count before the append is the new point's index: 0 for the first. Points stay in the
    // order added, not sorted by offset.
    index = getPointCount();
    points.emplace_back (sampleOffset, value);
    return kResultTrue;
}

void ParameterChanges::add (Vst::ParamID id, int32 sampleOffset, Vst::ParamValue value)
{
    int32 index = 0;
    // index receives the queue's index and then the point's; neither is used here.
    addParameterData (id, index)->addPoint (sampleOffset, value, index);
}

int32 PLUGIN_API ParameterChanges::getParameterCount()
{
    return (int32)queues.size();
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && index < getParameterCount() ? &queues[(size_t)index] : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    // Each parameter has one queue per block: two add() calls with the same ID give one queue with
    // two points.
    for (size_t i = 0; i < queues.size(); ++i)
        if (queues[i].getParameterId() == id)
        {
            index = (int32)i;
            return &queues[i];
        }

    index = getParameterCount();
    return &queues.emplace_back (id);
}

AudioBlock::AudioBlock (int32 maxSamples) : channels (2, std::vector<float> ((size_t)maxSamples))
{
    // These pointers hold as long as the channel vectors are not resized.
    for (auto& channel : channels)
        pointers.push_back (channel.data());
}

Vst::ProcessData& AudioBlock::prepare (int32 numSamples)
{
    // The whole buffer is filled, not just numSamples, which must not exceed the constructor's
    // maxSamples.
    for (auto& channel : channels)
        std::fill (channel.begin(), channel.end(), std::numeric_limits<float>::quiet_NaN());

    output = {};
    output.numChannels = (int32)channels.size();
    output.channelBuffers32 = pointers.data();
    // Cleared here and not after processing, so a test can read the output changes until the next
    // block.
    outputChanges.clear();

    // Drops whatever a test changed for the last block, and leaves the inputs and the process
    // context null.
    data = {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numOutputs = 1;
    data.outputs = &output;
    data.inputEvents = &events;
    data.inputParameterChanges = &changes;
    data.outputParameterChanges = &outputChanges;
    return data;
}

tresult AudioBlock::process (Vst::IAudioProcessor& processor, int32 numSamples)
{
    const auto result = processor.process (prepare (numSamples));
    // Cleared whatever the result, so a refused block's input does not reach the next one.
    events.clear();
    changes.clear();
    return result;
}

bool AudioBlock::isSane (int32 numSamples) const
{
    // The finite check is needed beside the bound, because NaN > 1.0f is false. Exactly 1.0 or
    // -1.0 passes.
    for (const auto& channel : channels)
        for (int32 i = 0; i < numSamples; ++i)
            if (!std::isfinite (channel[(size_t)i]) || std::abs (channel[(size_t)i]) > 1.0f)
                return false;

    return true;
}

float AudioBlock::peak (int32 numSamples) const
{
    // std::max keeps its first argument when the second is NaN, so unwritten samples are skipped:
    // a block left all NaN has peak 0, and only isSane() reveals it.
    float result = 0.0f;

    for (const auto& channel : channels)
        for (int32 i = 0; i < numSamples; ++i)
            result = std::max (result, std::abs (channel[(size_t)i]));

    return result;
}
} // namespace tromvale::sdk
