#pragma once

#include "HostedPlugin.h"

#include <cstdlib>

namespace tromvale::test
{
// The module that the host-level tests load: the one of this build, or the installed one that
// TROMVALE_TEST_VST3 names (the package tests run the host tests on what a package installed).
// On Windows that is the DLL inside the bundle, as for the built module.
inline juce::File moduleUnderTest()
{
    if (const char* installed = std::getenv ("TROMVALE_TEST_VST3"); installed != nullptr && *installed != '\0')
        return juce::File (installed);

    return host::builtPluginBundle();
}
} // namespace tromvale::test
