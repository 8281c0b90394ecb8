// The component stream through the SDK's interfaces, as a host stores and restores it: the bytes
// a fresh instance writes, and every stream of the hostile table restored into a fresh instance.
#include "HostileStreams.h"
#include "SdkHost.h"

#include <gtest/gtest.h>

using namespace tromvale;

TEST (ComponentStream, FreshInstanceWritesTheBytesItAlwaysWrote)
{
    const sdk::Module module;
    ASSERT_EQ (module.error(), "");
    sdk::Instance instance (module);
    ASSERT_TRUE (instance.isValid());

    EXPECT_TRUE (instance.getState() == streams::freshStream());
}

TEST (ComponentStream, HostileStreamsKeepTheBlockAndTakeBypassOnlyFromAReadableTrailer)
{
    const sdk::Module module;
    ASSERT_EQ (module.error(), "");

    for (const auto& row : streams::hostileStreams())
    {
        sdk::Instance instance (module);
        ASSERT_TRUE (instance.isValid());
        instance.setState (row.stream);

        EXPECT_TRUE (instance.getState() == streams::expectedState (row.savedBlockRestored, row.bypass)) << row.name;
    }
}
