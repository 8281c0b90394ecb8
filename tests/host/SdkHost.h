#pragma once

// A host made of the VST3 SDK's interfaces alone, with no framework on the host side: the built
// module loaded as a Linux host loads it, and instances created, connected and driven through
// IComponent, IAudioProcessor and IEditController. It builds cheaply in every configuration,
// the sanitizer builds included.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <string>
#include <vector>

namespace tromvale::sdk
{
using Bytes = std::vector<unsigned char>;

// The module binary of this build tree's Tromvale.vst3.
std::string builtModulePath();

// The module for as long as the object lives: loaded with dlopen, entered with ModuleEntry and
// its factory taken from GetPluginFactory; released, left with ModuleExit and unloaded after.
class Module
{
public:
    explicit Module (const std::string& path = builtModulePath());
    ~Module();
    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    // Empty once the factory is there; otherwise what failed.
    const std::string& error() const { return failure; }

    void* handle() const { return library; }
    Steinberg::IPluginFactory* factory() const { return pluginFactory; }

    // The ID of the first class of the category (kVstAudioEffectClass, ...), as hosts find it.
    bool findClass (const char* category, Steinberg::TUID id) const;

    // Releases the factory and calls ModuleExit, once; returns what ModuleExit returned (false if
    // the module was never entered). The destructor does this if it has not been done.
    bool exit();

private:
    void* library = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
    std::string failure;
};

// One instance as a host creates it: the component and its controller from the factory, each
// initialised (with no host context) and connected to the other through its connection point.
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

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;

private:
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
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
