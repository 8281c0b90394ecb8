// libFuzzer target: arbitrary bytes handed to the built module's IComponent::setState, as a host
// does with a project or preset from anywhere. The module is loaded through the SDK's interfaces
// alone. Afterwards the instance must write a stream that it reads back as the same bytes, whose
// trailer says bypass on exactly when the input's readable trailer did, and a note played on
// the restored settings must render finite samples within [-1, 1].
#include "ComponentState.h"
#include "FuzzTarget.h"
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

    static constexpr Steinberg::int32 blockSize = 128;
    sdk::AudioBlock block{blockSize};
};

Fixture* fixture = nullptr;

using fuzz::fail;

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

    if (fixture->instance->setup (48000.0, Fixture::blockSize) != Steinberg::kResultOk)
        fail ("setupProcessing refused");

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

    // A note played on the restored settings, through the oscillator kernel that the module
    // chooses on this CPU, from a fresh activation (which silences what the last input played).
    instance.start();
    fixture->block.events.noteOn ((Steinberg::int32) (size % 64), (Steinberg::int16) (48 + size % 36), 0.9f);
    const auto processed = fixture->block.process (*instance.processor, Fixture::blockSize);
    instance.stop();

    if (processed != Steinberg::kResultOk || !fixture->block.isSane (Fixture::blockSize))
        fail ("a note on the restored settings did not render finite samples within [-1, 1]");

    return 0;
}
