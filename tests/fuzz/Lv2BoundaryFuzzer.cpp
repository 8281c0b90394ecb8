// The LV2 plug-in's state restore and atom input (with its control ports), through the built
// bundle as a host of the project's own on lilv loads it: each input (HostileLv2Inputs.h says
// how it reads) runs in a fresh instance, and any output sample that is not finite or within
// -1..1, anything written past a block, or a saved state that does not name every parameter
// finite and in range, or does not restore, aborts.
#include "FuzzTarget.h"
#include "HostileLv2Inputs.h"

namespace
{
const tromvale::lv2::Bundle& bundle()
{
    static const tromvale::lv2::Bundle loaded (TROMVALE_BUILT_LV2);
    return loaded;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // An instance that lives as long as the fuzzer, so that the framework's message thread is
    // not started and stopped again for every input.
    static const tromvale::lv2::Instance keeper (bundle(), 48000.0, 64);

    const auto outcome = tromvale::lv2::runHostileInput (bundle(), tromvale::lv2::Bytes (data, data + size));

    if (!outcome.fault.empty())
        tromvale::fuzz::fail (outcome.fault.c_str());

    return 0;
}
