// The editor window tests' program sets up Xlib as a host application does (HostXlib.h), and as
// JUCE does only in a JUCEApplication, which this program is not.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Last: Xlib's macros (None, Bool) clash with names in the headers above.
#include "support/HostXlib.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    tromvale::test::prepareXlibAsAHost();
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
