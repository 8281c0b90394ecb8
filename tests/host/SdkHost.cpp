#include "SdkHost.h"

#include <public.sdk/source/common/memorystream.h>

#include <dlfcn.h>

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

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
        {
            addRef();
            *object = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }

        return MemoryStream::queryInterface (iid, object);
    }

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

template <typename Interface> Interface* create (const Module& module, const char* category)
{
    TUID id{};
    void* object = nullptr;

    if (!module.findClass (category, id) || module.factory()->createInstance (id, Interface::iid, &object) != kResultOk)
        return nullptr;

    return static_cast<Interface*> (object);
}

template <typename Interface> void release (Interface*& object)
{
    if (object != nullptr)
        object->release();

    object = nullptr;
}
} // namespace

std::string builtModulePath()
{
    return std::string (TROMVALE_BUILT_VST3) + "/Contents/x86_64-linux/Tromvale.so";
}

Module::Module (const std::string& path)
{
    library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        failure = dlerror();
        return;
    }

    auto* moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (library, "ModuleEntry"));
    auto* getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (library, "GetPluginFactory"));

    if (moduleEntry == nullptr || getFactory == nullptr)
    {
        failure = "no ModuleEntry or GetPluginFactory in " + path;
        return;
    }

    entered = moduleEntry (library);
    pluginFactory = entered ? getFactory() : nullptr;

    if (pluginFactory == nullptr)
        failure = entered ? "GetPluginFactory returned null" : "ModuleEntry returned false";
}

Module::~Module()
{
    exit();

    if (library != nullptr)
        dlclose (library);
}

bool Module::exit()
{
    release (pluginFactory);

    if (!entered)
        return false;

    entered = false;
    auto* moduleExit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit"));
    return moduleExit != nullptr && moduleExit();
}

bool Module::findClass (const char* category, TUID id) const
{
    if (pluginFactory == nullptr)
        return false;

    for (int32 i = 0; i < pluginFactory->countClasses(); ++i)
    {
        PClassInfo info{};

        if (pluginFactory->getClassInfo (i, &info) == kResultOk && std::string (info.category) == category)
        {
            std::copy (std::begin (info.cid), std::end (info.cid), id);
            return true;
        }
    }

    return false;
}

Instance::Instance (const Module& module)
    : component (create<Vst::IComponent> (module, kVstAudioEffectClass)),
      processor (query<Vst::IAudioProcessor> (component)),
      controller (create<Vst::IEditController> (module, kVstComponentControllerClass))
{
    if (!isValid() || component->initialize (nullptr) != kResultOk || controller->initialize (nullptr) != kResultOk)
    {
        release (processor);
        return;
    }

    componentPoint = query<Vst::IConnectionPoint> (component);
    controllerPoint = query<Vst::IConnectionPoint> (controller);

    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }
}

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

    if (component->getState (&stream) != kResultOk)
        return {};

    const auto* data = reinterpret_cast<const unsigned char*> (stream.getData());
    return Bytes (data, data + stream.getSize());
}

tresult Instance::setState (const Bytes& bytes)
{
    SizedStream stream (const_cast<unsigned char*> (bytes.data()), (TSize)bytes.size());
    return component->setState (&stream);
}
} // namespace tromvale::sdk
