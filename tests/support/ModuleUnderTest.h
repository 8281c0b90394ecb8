#pragma once

#include "HostedPlugin.h"

#include <cstdlib>

namespace tromvale::test
{
// The installed plug-in that the environment variable names, or else the one of this build (the
// package tests run the host tests on what a package installed).
inline juce::File underTest (const char* variable, const juce::File& built)
{
    if (const char* installed = std::getenv (variable); installed != nullptr && *installed != '\0')
        return juce::File (installed);

    return built;
}

// The VST3 module that the host-level tests load: TROMVALE_TEST_VST3 or this build's. On Windows
// that is the DLL inside the bundle, as for the built module.
inline juce::File moduleUnderTest()
{
    return underTest ("TROMVALE_TEST_VST3", host::builtPluginBundle());
}

#if JUCE_PLUGINHOST_LV2
// The LV2 bundle that the host-level tests load: TROMVALE_TEST_LV2 or this build's.
inline juce::File lv2BundleUnderTest()
{
    return underTest ("TROMVALE_TEST_LV2", host::builtLv2Bundle());
}
#endif
} // namespace tromvale::test
