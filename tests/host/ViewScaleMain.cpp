// The view scale tests' program on Linux sets up Xlib as a host application does (HostXlib.h).
#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool) clash with names in the headers above.
#include "support/HostXlib.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    tromvale::test::prepareXlibAsAHost();
    return RUN_ALL_TESTS();
}
