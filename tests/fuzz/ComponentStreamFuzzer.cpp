// libFuzzer target: arbitrary bytes handed to the built module's IComponent::setState, as a host
// does with a project or preset from anywhere. The module is loaded through the SDK's interfaces
// alone. Afterwards the instance must write a stream that it reads back as the same bytes, whose
// trailer says bypass on exactly when the input's readable trailer did.
#include "ComponentState.h"
#include "HostileStreams.h"
#include "SdkHost.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
using namespace tromvale;

// One module and one instance for the whole run; every input starts from a fresh instance's
// stream, so that a crash reproduces from its input alone.
struct Fixture
{
    sdk::Module module;
    std::unique_ptr<sdk::Instance> instance;
    streams::Bytes fresh = streams::freshStream();
};

Fixture* fixture = nullptr;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "component stream fuzzer: %s\n", what);
    std::abort();
}

bool bypassOf (const streams::Bytes& stream)
{
    const auto parts = splitComponentState (stream.data(), stream.size());

    if (!parts.bypass.has_value())
        fail ("the instance wrote a stream without a readable trailer");

    return *parts.bypass;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture = new Fixture;

    if (!fixture->module.error().empty())
    {
        std::fprintf (stderr, "component stream fuzzer: %s\n", fixture->module.error().c_str());
        std::exit (1);
    }

    fixture->instance = std::make_unique<sdk::Instance> (fixture->module);

    if (!fixture->instance->isValid())
        fail ("no instance");

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& instance = *fixture->instance;
    instance.setState (fixture->fresh);

    const streams::Bytes input (data, data + size);
    instance.setState (input);
    const auto written = instance.getState();

    const auto trailer = splitComponentState (data, size);

    if (bypassOf (written) != trailer.bypass.value_or (false))
        fail ("the bypass switch is not the one the input's trailer holds");

    instance.setState (written);

    if (instance.getState() != written)
        fail ("restoring what the instance wrote changed it");

    return 0;
}
