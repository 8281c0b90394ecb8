#include "HostTests.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace tromvale::crosscheck
{
namespace
{
juce::File moduleFile;
juce::File referenceFile;
} // namespace

juce::File modulePath()
{
    return moduleFile;
}

juce::File referenceRender()
{
    return referenceFile;
}
} // namespace tromvale::crosscheck

// The host-level test program for the Windows module:
//   tromvale_windows_tests --module=...\Tromvale.vst3 --reference=linux-note.f32 [gtest options]
// The module path is the DLL inside the bundle, which is what JUCE's VST3 host on Windows loads.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg.startsWith ("--module="))
            tromvale::crosscheck::moduleFile = juce::File (arg.fromFirstOccurrenceOf ("=", false, false));
        else if (arg.startsWith ("--reference="))
            tromvale::crosscheck::referenceFile = juce::File (arg.fromFirstOccurrenceOf ("=", false, false));
        else
        {
            std::fprintf (stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }

    if (tromvale::crosscheck::moduleFile == juce::File())
    {
        std::fprintf (stderr, "usage: %s --module=PATH --reference=PATH [gtest options]\n", argv[0]);
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
